ts_add_test_binary(physics_tests
  ${CMAKE_CURRENT_LIST_DIR}/physics_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/physics_vehicle_test.cpp
)
