# The device tests in audio_test.cpp compile in only when the device library exists.
ts_add_test_binary(audio_tests ${CMAKE_CURRENT_LIST_DIR}/audio_test.cpp)
if(TARGET tsdevice)
  target_link_libraries(audio_tests PRIVATE tsdevice)
endif()
