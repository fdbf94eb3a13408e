target_sources(tscore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/prefs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prefs_cli.cpp
)
