# DORVEK.OVL in build/dist, built from the ROM font and the 27 picture texts.
set(DORVEK_PICTURE_NAMES
  01-pointer 02-arrow 03-logo 04-logo-line 05-menu-two 06-menu-one 07-toggle-intro
  08-toggle-arrow 09-toggle-verify 10-reset-menu-one 11-reset-menu-two 12-reset-picture
  13-park-drive 14-park-picture 15-confirm 16-help-title 17-key-enter 18-key-esc 19-error
  20-button-edit 21-button-tasks 22-button-help 23-button-exit 24-intro-upper
  25-intro-lower 26-about-right 27-about-left)
set(DORVEK_PICTURES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/pictures)
# Watching the folder makes a picture that appears or vanishes re-run the
# configuration, so the rule below always names files that exist.
file(GLOB DORVEK_PICTURE_FILES CONFIGURE_DEPENDS ${DORVEK_PICTURES_DIR}/*.txt)
set(DORVEK_PICTURE_SOURCES "")
set(DORVEK_PICTURES_MISSING "")
foreach(name ${DORVEK_PICTURE_NAMES})
  if(EXISTS ${DORVEK_PICTURES_DIR}/${name}.txt)
    list(APPEND DORVEK_PICTURE_SOURCES ${DORVEK_PICTURES_DIR}/${name}.txt)
  else()
    list(APPEND DORVEK_PICTURES_MISSING ${name}.txt)
  endif()
endforeach()

set(DORVEK_RESOURCE_FILE ${DORVEK_DIST_DIR}/DORVEK.OVL)
if(DORVEK_PICTURES_MISSING)
  # Without every picture the builder would fail; say so at build time
  # instead of breaking the configuration.
  list(JOIN DORVEK_PICTURES_MISSING " " missing_text)
  message(WARNING "DORVEK.OVL is not built: missing in assets/pictures: ${missing_text}")
else()
  add_custom_command(
    OUTPUT ${DORVEK_RESOURCE_FILE}
    COMMAND make_resources ${DORVEK_ROM_FONT_BIN} ${DORVEK_PICTURES_DIR} ${DORVEK_RESOURCE_FILE}
    DEPENDS make_resources dorvek_rom_font ${DORVEK_ROM_FONT_BIN} ${DORVEK_PICTURE_SOURCES}
    COMMENT "Building DORVEK.OVL from the ROM font and the pictures"
    VERBATIM)
  add_custom_target(dorvek_resources ALL DEPENDS ${DORVEK_RESOURCE_FILE})
endif()
