# The libFuzzer targets of fuzz/, for two builds:
# - fuzz/CMakeLists.txt (scripts/fuzz.sh): a project of its own with clang, every library instrumented
#   for coverage and the sanitizers; the targets are run there.
# - The sanitizer build of CI (scripts/sanitize.sh, RUZU_FUZZ=ON): the targets are built on the
#   libraries that build has compiled anyway, so that a target that no longer compiles or links fails
#   CI; they are not run there (the libraries carry no coverage instrumentation).
# Each target links libFuzzer's main (-fsanitize=fuzzer at link); RUZU_ROOT is the repository.

# A target over the foundation, from <name>.cpp of fuzz/.
function(add_fuzz_target name)
  add_executable(${name} ${RUZU_ROOT}/fuzz/${name}.cpp)
  ruzu_fuzz_executable(${name} foundation)
endfunction()

# A target over one library of the tree, from a source in the calling folder; the library is added
# once, with the tree as its include root.
function(add_library_fuzz_target name library source)
  ruzu_fuzz_library(${library})
  add_executable(${name} ${source})
  ruzu_fuzz_executable(${name} ${library})
endfunction()

# The library `library` of the tree, added unless the build has it already.
macro(ruzu_fuzz_library library)
  if(NOT TARGET ${library})
    add_subdirectory(${RUZU_ROOT}/${library} ${CMAKE_BINARY_DIR}/ruzu_${library})
    target_include_directories(${library} PUBLIC ${RUZU_ROOT})
  endif()
endmacro()

# Links the executable `name` with the libraries given and with libFuzzer's main.
function(ruzu_fuzz_executable name)
  target_include_directories(${name} PRIVATE ${RUZU_ROOT})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=address,undefined,fuzzer)
endfunction()

# Every target: the two over the foundation, then those of the folders of fuzz/.
macro(ruzu_add_fuzz_targets)
  add_fuzz_target(fuzz_xml_simple)
  add_fuzz_target(fuzz_hierpars)
  foreach(ruzu_fuzz_folder text formula persistence gaeb output)
    add_subdirectory(${RUZU_ROOT}/fuzz/${ruzu_fuzz_folder} ${CMAKE_BINARY_DIR}/fuzz-targets/${ruzu_fuzz_folder})
  endforeach()
endmacro()
