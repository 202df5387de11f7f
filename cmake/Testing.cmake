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
  gtest_discover_tests(${folder}_tests
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "-*ScreenTest.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Suites named *ScreenTest need a real X display: they run on the one the README's test command
  # starts around CTest (xvfb-run), with Qt's X11 platform, and fail without it.
  gtest_discover_tests(${folder}_tests
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "*ScreenTest.*"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "display" RESOURCE_LOCK "display")
endfunction()
