if(TARGET tsdevice)
  ts_add_bench(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
  target_link_libraries(render_bench PRIVATE tsdevice)
endif()
