target_sources(tscore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/particles.cpp)
