ts_add_test_binary(text_tests ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
