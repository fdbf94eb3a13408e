ts_add_bench(audio_bench ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp)
