# Every path the architecture document names exists. A path is a code span (`...`) that holds a "/"
# or ends in a file extension (.h, .cpp, .md, .txt, .cmake, .sh), taken from the repository root;
# spans with a placeholder or pattern ("<", "*", "..."), a blank or "::", and bare extensions
# (".h") are no paths. Links ([text](target)) are taken from the document's folder. Fails on the first document
# that names a missing path, listing every one.
#
# Run: cmake -DROOT=<repository root> -P tools/checks/DocPaths.cmake (CTest runs it as ArchitectureDocPaths).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()

set(documents docs/architecture.md)

foreach(document IN LISTS documents)
  if(NOT EXISTS "${ROOT}/${document}")
    message(FATAL_ERROR "${document} is missing")
  endif()
  file(READ "${ROOT}/${document}" content)
  get_filename_component(document_dir "${ROOT}/${document}" DIRECTORY)

  set(missing "")
  set(checked 0)

  string(REGEX MATCHALL "`[^`\n]+`" spans "${content}")
  foreach(span IN LISTS spans)
    string(REGEX REPLACE "^`(.*)`$" "\\1" path "${span}")
    if(path MATCHES "[<>*[ ]|::|\\.\\.\\.|^\\.")
      continue()  # a placeholder, pattern, name with blanks, or a bare extension
    endif()
    if(NOT path MATCHES "/" AND NOT path MATCHES "\\.(h|cpp|md|txt|cmake|sh)$")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT EXISTS "${ROOT}/${path}")
      list(APPEND missing "${path}")
    endif()
  endforeach()

  string(REGEX MATCHALL "\\]\\([^)# \n]+" links "${content}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\]\\(" "" path "${link}")
    if(path MATCHES "^[a-z]+:")
      continue()  # a web address
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT EXISTS "${document_dir}/${path}")
      list(APPEND missing "${path} (link)")
    endif()
  endforeach()

  if(checked EQUAL 0)
    message(FATAL_ERROR "${document} names no path: the check found nothing to check")
  endif()
  list(REMOVE_DUPLICATES missing)
  list(LENGTH missing missing_count)
  if(missing_count GREATER 0)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "${document} names ${missing_count} path(s) that do not exist:\n  ${text}")
  endif()
  message(STATUS "${document}: all ${checked} named paths exist.")
endforeach()
