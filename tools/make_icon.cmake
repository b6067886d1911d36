# The icon of the desktop entry, drawn from the About screen's picture of the
# menu on a monitor; assets/install.cmake installs it.
add_executable(make_icon ${CMAKE_CURRENT_SOURCE_DIR}/make_icon.cpp
               ${CMAKE_SOURCE_DIR}/graphics/palette_tables.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)
set(DORVEK_ICON_SIZES 48 64 128 CACHE INTERNAL "")
set(DORVEK_ICON_SOURCE ${CMAKE_SOURCE_DIR}/assets/pictures/26-about-right.txt)
set(DORVEK_ICONS "")
foreach(size ${DORVEK_ICON_SIZES})
  set(icon ${CMAKE_BINARY_DIR}/generated/icons/${size}x${size}/dorvek.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/icons/${size}x${size}
    COMMAND make_icon ${DORVEK_ICON_SOURCE} ${size} ${icon}
    DEPENDS make_icon ${DORVEK_ICON_SOURCE}
    COMMENT "Drawing the ${size} x ${size} icon"
    VERBATIM)
  list(APPEND DORVEK_ICONS ${icon})
endforeach()
add_custom_target(dorvek_icons ALL DEPENDS ${DORVEK_ICONS})
