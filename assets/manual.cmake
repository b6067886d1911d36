# The manual, shown by F8: copied beside the menu executable whenever it changes.
set(DORVEK_MANUAL_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/DORVEK.DOC)
add_custom_command(
  OUTPUT ${DORVEK_DIST_DIR}/DORVEK.DOC
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DORVEK_MANUAL_SOURCE} ${DORVEK_DIST_DIR}/DORVEK.DOC
  DEPENDS ${DORVEK_MANUAL_SOURCE}
  COMMENT "Shipping the manual DORVEK.DOC")
add_custom_target(dorvek_manual ALL DEPENDS ${DORVEK_DIST_DIR}/DORVEK.DOC)
