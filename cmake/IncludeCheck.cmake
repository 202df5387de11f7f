# The include check (RUZU_INCLUDE_CHECK): every unit of our libraries and programs other than the test
# programs and benchmarks is parsed once more on its own, without precompiled headers and outside
# any unity batch, so that a unit that compiles only on what a shared header or another unit of its
# batch brings along fails the build. The units are only parsed (cmake/SyntaxOnly.sh runs the
# compiler with -fsyntax-only): that finds each missing declaration at a fraction of the cost of
# compiling the units, and leaves the build itself free to use precompiled headers and unity batches.
# For `target`, an object library <target>_include_check with the target's sources and flags.
function(ruzu_include_check_of target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(units "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    # Generated sources (resources, moc) are no units of ours.
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
    if(NOT generated)
      list(APPEND units ${path})
    endif()
  endforeach()
  if(NOT units)
    return()
  endif()
  set(check ${target}_include_check)
  add_library(${check} OBJECT ${units})
  foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_LIBRARIES
               CXX_STANDARD CXX_EXTENSIONS)
    get_target_property(value ${target} ${prop})
    if(NOT value MATCHES "NOTFOUND$")
      set_property(TARGET ${check} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  set_target_properties(${check} PROPERTIES
    DISABLE_PRECOMPILE_HEADERS ON
    UNITY_BUILD OFF
    AUTOMOC OFF
    AUTOUIC OFF
    AUTORCC OFF
    C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/SyntaxOnly.sh
    CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/SyntaxOnly.sh)
endfunction()

# An include check for every library and program of ours below the project, the fuzz targets among
# them; test programs and benchmarks are left out. Called once all folders have declared their
# targets.
function(ruzu_add_include_checks)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "RUZU_INCLUDE_CHECK needs GCC or Clang (-fsyntax-only)")
  endif()
  ruzu_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR t MATCHES "(_tests$|^bench_|^ruzu_pch_)")
      continue()
    endif()
    ruzu_include_check_of(${t})
  endforeach()
endfunction()
