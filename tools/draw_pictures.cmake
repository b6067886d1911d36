# The picture generator. Its output, assets/pictures/*.txt, is committed; the
# build compiles the generator but never runs it. To redraw the pictures:
#   cmake --build <dir> --target redraw_pictures
add_executable(draw_pictures draw_pictures.cpp)
add_custom_target(redraw_pictures
  COMMAND draw_pictures ${CMAKE_BINARY_DIR}/generated/rom_font.bin
          ${CMAKE_SOURCE_DIR}/assets/pictures
  COMMENT "Drawing the pictures of DORVEK.OVL into assets/pictures"
  VERBATIM)
add_dependencies(redraw_pictures draw_pictures dorvek_rom_font)
