# Device-free particle simulation.
ts_add_test_binary(particles_tests ${CMAKE_CURRENT_LIST_DIR}/particles_test.cpp)

# The GL renderer under Xvfb with Mesa's software rasteriser.
if(TARGET tsdevice)
  add_executable(render_smoke ${CMAKE_CURRENT_LIST_DIR}/render_smoke.cpp)
  target_link_libraries(render_smoke PRIVATE tsdevice)
  add_test(NAME render_smoke
           COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:render_smoke>
                   /usr/share/fonts/truetype/dejavu ${CMAKE_CURRENT_BINARY_DIR}/render_smoke_out)
  # Mesh building is plain CPU code but lives with the renderer.
  ts_add_test_binary(render_mesh_tests ${CMAKE_CURRENT_LIST_DIR}/render_smoke_mesh.cpp)
  target_link_libraries(render_mesh_tests PRIVATE tsdevice)
  ts_add_test_binary(window_tests ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp)
  target_link_libraries(window_tests PRIVATE tsdevice)
  add_test(NAME render_no_display COMMAND $<TARGET_FILE:render_smoke> --no-display)
  # Leak checks are off: SDL, D-Bus and Mesa keep process-lifetime allocations we cannot free.
  set_tests_properties(render_smoke PROPERTIES ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;ASAN_OPTIONS=detect_leaks=0"
                                               TIMEOUT 120)
  set_tests_properties(render_no_display PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
