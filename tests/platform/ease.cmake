ts_add_test_binary(ease_tests ${CMAKE_CURRENT_LIST_DIR}/ease_test.cpp)
