# Audio: clips, synthesis and the mixer need no device; the SDL2 output joins the device library.
target_sources(tscore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/audio/clip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/synth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/mixer.cpp
)
if(TARGET tsdevice)
  target_sources(tsdevice PRIVATE ${CMAKE_CURRENT_LIST_DIR}/audio/audio_device.cpp)
endif()
