# The window and the GL renderer need a device; headless builds leave them out.
if(TARGET tsdevice)
  target_sources(tsdevice PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/render/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/mesh.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/renderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/demo_scene.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render/game_resources.cpp
  )
endif()
