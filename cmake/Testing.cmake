# One test executable per folder, registered with CTest; GUI tests run on the offscreen platform.
# Usage: add_folder_tests(<folder> <sources...>) links <folder>, test_support and the shared main()
# (testsupport/TestMain.cpp), which pins TZ=Europe/Berlin, LC_ALL=C.UTF-8 and the offscreen platform
# and runs the start-up of the library under test around the tests: <library>/Initialize.h of the
# folder's library (foundation_widgets: foundation), or the foundation's when the library has none.
# Tests of suites named *ScreenTest are registered apart, for the X display (see below).
function(add_folder_tests folder)
  add_executable(${folder}_tests ${ARGN} ${PROJECT_SOURCE_DIR}/testsupport/TestMain.cpp)
  ruzu_defaults(${folder}_tests)
  string(REGEX REPLACE "_.*" "" library ${folder})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${library}/Initialize.h)
    set(library foundation)
  endif()
  target_compile_definitions(${folder}_tests PRIVATE RUZU_TEST_LIBRARY=${library}
                                                     RUZU_TEST_LIBRARY_START="${library}/Initialize.h")
  target_link_libraries(${folder}_tests PRIVATE ${folder} ${library} test_support GTest::gtest GTest::gmock)
  ruzu_register_tests(${folder}_tests)
endfunction()

# Registers the GoogleTest program `target` with CTest, run in the repository's root.
# - Each test on its own (the default): one CTest test per test, in a process of its own, so that a
#   failure names its test and `ctest -R` picks tests by name.
# - RUZU_TEST_SHARDS=N (both builds of CI): the program runs in N shards of its tests (GoogleTest's
#   sharding), each one process, registered as <target>/<i>. Every test still runs, and the output
#   of a failed shard names the failed tests, but the start-up of a process (a twentieth of a second
#   in Release, a third under the sanitizers, more than most tests take) is paid N times instead of
#   once per test. A test so leaves behind what it changed of the program's state, as in a run of
#   the whole test program.
# Suites named *ScreenTest need a real X display: they run on the one the README's test command
# starts around CTest (xvfb-run), with Qt's X11 platform, and fail without it. A sharded program runs
# them as one more test, <target>/screen, where its sources have any.
set(RUZU_TEST_SHARDS 0 CACHE STRING "Run each test program in this many shards instead of each test on its own (0: each test)")
function(ruzu_register_tests target)
  if(RUZU_TEST_SHARDS GREATER 0)
    math(EXPR last "${RUZU_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${target}/${i} COMMAND ${target} --gtest_filter=-*ScreenTest.*
               WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
      set_tests_properties(${target}/${i} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${RUZU_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(screen FALSE)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      if(path MATCHES "_test\\.cpp$")
        file(STRINGS ${path} hits REGEX "ScreenTest")
        if(hits)
          set(screen TRUE)
        endif()
      endif()
    endforeach()
    if(screen)
      add_test(NAME ${target}/screen COMMAND ${target} --gtest_filter=*ScreenTest.*
               WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
      set_tests_properties(${target}/screen PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "display" RESOURCE_LOCK "display")
    endif()
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-*ScreenTest.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "*ScreenTest.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "display" RESOURCE_LOCK "display")
endfunction()
