ts_add_test_binary(prefs_tests ${CMAKE_CURRENT_LIST_DIR}/prefs_test.cpp)
