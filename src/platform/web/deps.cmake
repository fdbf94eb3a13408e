# The browser build's libraries: SDL2, Bullet and SQLite compiled for WebAssembly by scripts/web.sh
# into TS_WEB_DEPS, and the header-only ones copied beside them. Aliases of plain interface
# libraries keep the targets' names the native build finds through pkg-config and CMake, and give -I
# rather than -isystem, so our SDL headers win over the old ones emscripten carries.
set(TS_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web-deps" CACHE PATH "Libraries built for the web build")
set(_prefix "${TS_WEB_DEPS}/prefix")
if(NOT EXISTS "${_prefix}/.sdl2" OR NOT EXISTS "${_prefix}/.bullet" OR NOT EXISTS "${_prefix}/.sqlite3")
  message(FATAL_ERROR "The web build's libraries are missing from ${TS_WEB_DEPS}: run scripts/web.sh")
endif()

add_library(ts_web_sqlite3 INTERFACE)
target_include_directories(ts_web_sqlite3 INTERFACE "${_prefix}/include")
target_link_libraries(ts_web_sqlite3 INTERFACE "${_prefix}/lib/libsqlite3.a")
add_library(PkgConfig::SQLITE3 ALIAS ts_web_sqlite3)

set(BULLET_INCLUDE_DIRS "${_prefix}/include/bullet")
add_library(ts_web_bullet INTERFACE)
target_link_libraries(ts_web_bullet INTERFACE "${_prefix}/lib/libBulletDynamics.a"
                                              "${_prefix}/lib/libBulletCollision.a" "${_prefix}/lib/libLinearMath.a")
add_library(PkgConfig::BULLET ALIAS ts_web_bullet)

add_library(ts_web_headers INTERFACE)
target_include_directories(ts_web_headers SYSTEM INTERFACE "${_prefix}/include")
add_library(nlohmann_json::nlohmann_json ALIAS ts_web_headers)
add_library(glm::glm ALIAS ts_web_headers)
add_library(ts_web_threads INTERFACE)
add_library(Threads::Threads ALIAS ts_web_threads)
set(TS_STB_INCLUDE "${_prefix}/include/stb")

add_library(ts_web_sdl2 INTERFACE)
target_include_directories(ts_web_sdl2 INTERFACE "${_prefix}/include/SDL2")
target_link_libraries(ts_web_sdl2 INTERFACE "${_prefix}/lib/libSDL2.a")
add_library(SDL2::SDL2 ALIAS ts_web_sdl2)
# WebGL 2 comes with the browser; there is no loader library.
add_library(ts_web_gl INTERFACE)
add_library(PkgConfig::EPOXY ALIAS ts_web_gl)

# Emscripten's libc++ 13 lacks <coroutine> (borrowed from libc++ 14 by the script) and a few other
# C++20 pieces (given by libcxx_compat.h). Exceptions are off unless asked for at compile and link.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${TS_WEB_DEPS}/compat/include>"
                    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/libcxx_compat.h>"
                    "$<$<COMPILE_LANGUAGE:CXX>:-fexceptions>")
add_link_options(-fexceptions)
