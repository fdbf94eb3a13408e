target_sources(tscore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/text/font.cpp)
# The particle simulation has no slot of its own in the fragment list; it rides along here.

