# One test executable per folder, registered with CTest; GUI tests run on the offscreen platform.
# Usage: add_folder_tests(<folder> <sources...>) links <folder>, test_support and test_main, whose main()
# pins TZ=Europe/Berlin, LC_ALL=C.UTF-8 and the offscreen platform.
function(add_folder_tests folder)
  add_executable(${folder}_tests ${ARGN})
  ruzu_defaults(${folder}_tests)
  target_link_libraries(${folder}_tests PRIVATE ${folder} test_support test_main GTest::gtest GTest::gmock)
  gtest_discover_tests(${folder}_tests
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
