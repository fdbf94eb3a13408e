# Rigid bodies, contact events and the drivable vehicle, on Bullet.
target_sources(tscore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/physics/world.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics/vehicle.cpp
)
