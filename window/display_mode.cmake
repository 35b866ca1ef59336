# The display-mode switch: plain C++, no toolkit. Windows gets the Win32 backend, every other
# system the RandR one.
add_library(natural_chains_display STATIC ${CMAKE_CURRENT_LIST_DIR}/display_mode.cpp)
target_include_directories(natural_chains_display PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(natural_chains_display PUBLIC cxx_std_20)

if(WIN32)
  target_sources(natural_chains_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_mode_win32.cpp)
  target_link_libraries(natural_chains_display PRIVATE user32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NATURAL_CHAINS_XRANDR REQUIRED IMPORTED_TARGET x11>=1.7 xrandr>=1.3 xcb)
  # display_check: whether Qt's xcb platform will find its X server, asked before Qt starts.
  target_sources(natural_chains_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/display_mode_x11.cpp
                                                ${CMAKE_CURRENT_LIST_DIR}/display_check.cpp)
  target_link_libraries(natural_chains_display PRIVATE PkgConfig::NATURAL_CHAINS_XRANDR)
endif()
