# Every path, class and function the architecture document names exists.
#
# Paths: a code span (`...`) that holds a "/" or ends in a file extension (.h, .cpp, .md, .txt, .cmake,
# .sh), taken from the repository root (".ci/run" too); spans with a placeholder or pattern ("<", "*",
# "..."), a blank or "::", and bare extensions (".h") are no paths. Links ([text](target)) are taken from the
# document's folder.
#
# Names: a code span that is a C++ name once its argument lists are dropped ("TDProject::Load(file_name)"
# is "TDProject::Load", "device->ReadBQ(*bq)" is "device->ReadBQ"): every word of it stands as a whole
# word in the code (the .h and .cpp files of the tree, its CMake files and scripts), and a qualified
# name "A::B" stands as written, or its member B in the header that defines class A. Words that are no
# code ("model", "main") pass as long as the code has them; a name the code lost fails. Single letters
# (the prefixes "T", "F", "E") are no names.
#
# Fails on the first document that names a missing path or name, listing every one.
#
# Run: cmake -DROOT=<repository root> -P tools/checks/DocPaths.cmake (CTest runs it as ArchitectureDocPaths).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()

set(documents docs/architecture.md)

# The code the names are looked up in: the declarations (headers, CMake files, scripts) first, then
# everything. Read through `cat`: CMake's own reading of ~900 files costs seconds.
set(code_folders foundation persistence formula text model gaeb output app testsupport tools bench fuzz cmake)
set(declaration_patterns "${ROOT}/CMakeLists.txt" "${ROOT}/scripts/*.sh")
set(source_patterns "")
foreach(folder IN LISTS code_folders)
  list(APPEND declaration_patterns "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*CMakeLists.txt"
       "${ROOT}/${folder}/*.cmake")
  list(APPEND source_patterns "${ROOT}/${folder}/*.cpp")
endforeach()
file(GLOB_RECURSE declaration_files ${declaration_patterns})
set(headers ${declaration_files})
list(FILTER headers INCLUDE REGEX "\\.h$")
file(GLOB_RECURSE source_files ${source_patterns})
execute_process(COMMAND cat ${declaration_files} OUTPUT_VARIABLE declarations RESULT_VARIABLE read_failed)
execute_process(COMMAND cat ${source_files} OUTPUT_VARIABLE sources RESULT_VARIABLE read_failed_too)
if(read_failed OR read_failed_too OR declarations STREQUAL "")
  message(FATAL_ERROR "The code below ${ROOT} could not be read")
endif()
# Each text begins and ends with a line break, so a word at either end stands alone too.
set(declarations "\n${declarations}\n")
set(sources "\n${sources}\n")

# Sets `out` to TRUE when `word` stands in the code with no letter, digit or "_" right before or after.
function(word_in_code word out)
  set(${out} TRUE PARENT_SCOPE)
  foreach(text IN ITEMS declarations sources)
    string(REGEX MATCH "[^A-Za-z0-9_]${word}[^A-Za-z0-9_]" match "${${text}}")
    if(match)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Sets `out` to TRUE when a header that defines class (or struct) `class_name` has the word `member`.
function(member_in_class_header class_name member out)
  set(found FALSE)
  foreach(header IN LISTS headers)
    file(STRINGS "${header}" defines REGEX "^[ \t]*(class|struct) ${class_name}( final)?[ \t]*[:{]")
    if(NOT defines)
      continue()
    endif()
    file(STRINGS "${header}" uses REGEX "(^|[^A-Za-z0-9_])${member}([^A-Za-z0-9_]|$)")
    if(uses)
      set(found TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

foreach(document IN LISTS documents)
  if(NOT EXISTS "${ROOT}/${document}")
    message(FATAL_ERROR "${document} is missing")
  endif()
  file(READ "${ROOT}/${document}" content)
  get_filename_component(document_dir "${ROOT}/${document}" DIRECTORY)

  set(missing "")
  set(checked 0)
  set(names_checked 0)

  string(REGEX MATCHALL "`[^`\n]+`" spans "${content}")
  list(REMOVE_DUPLICATES spans)
  foreach(span IN LISTS spans)
    string(REGEX REPLACE "^`(.*)`$" "\\1" path "${span}")

    # A name: its argument lists dropped, words joined by "::", "->" or ".".
    set(name "${path}")
    foreach(depth RANGE 3)
      string(REGEX REPLACE "\\([^()]*\\)" "" name "${name}")
    endforeach()
    if(name MATCHES "^[A-Za-z_][A-Za-z0-9_]+((::|->|\\.)[A-Za-z_][A-Za-z0-9_]*)*$"
       AND NOT path MATCHES "\\.(h|cpp|md|txt|cmake|sh)$")
      math(EXPR names_checked "${names_checked} + 1")
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${name}")
      foreach(word IN LISTS words)
        if(NOT DEFINED "word_${word}")
          word_in_code("${word}" "word_${word}")
        endif()
        if(NOT word_${word})
          list(APPEND missing "${path} (no \"${word}\" in the code)")
        endif()
      endforeach()
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*::[A-Za-z_][A-Za-z0-9_]*" qualified "${name}")
      foreach(pair IN LISTS qualified)
        if(NOT DEFINED "word_${pair}")
          word_in_code("${pair}" "word_${pair}")
        endif()
        if(word_${pair})
          continue()
        endif()
        string(REGEX MATCH "^([A-Za-z_0-9]+)::([A-Za-z_0-9]+)$" parts "${pair}")
        member_in_class_header("${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" found)
        if(NOT found)
          list(APPEND missing "${path} (no \"${pair}\" in the code)")
        endif()
      endforeach()
      continue()
    endif()

    if(path MATCHES "[<>*[ ]|::|\\.\\.\\.|^\\.[^/]*$")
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
    message(FATAL_ERROR "${document} names ${missing_count} path(s) or name(s) that do not exist:\n  ${text}")
  endif()
  message(STATUS "${document}: all ${checked} named paths and ${names_checked} named classes and functions exist.")
endforeach()
