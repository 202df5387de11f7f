# The tests need nothing beside the repository: a clone in a folder of its own builds and passes. So
# no file of the tree builds a path that climbs above the repository root from the root's own
# variables (the source folder that testsupport/ compiles in, CMake's project or top source folder,
# each followed by "/..") or reaches into a "shared" folder beside it. Fixtures, the DA XML schemas
# and the test certificates are in testdata/; what a test writes goes to a temporary folder.
#
# Fails listing every line that does.
#
# Run: cmake -DROOT=<repository root> -P tools/checks/InsideRepository.cmake (CTest runs it as
# TestsInsideRepository).
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
endif()

set(folders foundation persistence formula text model gaeb output app testsupport tools bench fuzz cmake scripts
            .ci)
set(searched "")
foreach(folder IN LISTS folders)
  if(EXISTS "${ROOT}/${folder}")
    list(APPEND searched "${folder}")
  endif()
endforeach()

# grep reads the few thousand files in a blink; this script itself names the patterns and is left out.
execute_process(
  COMMAND grep -rnE "(RUZU|PROJECT|CMAKE)_SOURCE_DIR[}\"]* *\"?/\\.\\.|\\.\\./shared/"
          --include=*.h --include=*.cpp --include=CMakeLists.txt --include=*.cmake --include=*.sh --include=run
          --exclude=InsideRepository.cmake ${searched} CMakeLists.txt test.sh run.sh
  WORKING_DIRECTORY "${ROOT}"
  OUTPUT_VARIABLE found
  RESULT_VARIABLE status)
if(status GREATER 1)
  message(FATAL_ERROR "grep failed (${status}) in ${ROOT}")
endif()
if(NOT found STREQUAL "")
  message(FATAL_ERROR "Paths that reach outside the repository:\n${found}")
endif()
message(STATUS "No path reaches outside the repository.")
