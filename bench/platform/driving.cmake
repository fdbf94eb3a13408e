ts_add_bench(driving_bench ${CMAKE_CURRENT_LIST_DIR}/driving_bench.cpp)
target_link_libraries(driving_bench PRIVATE tsapp)
