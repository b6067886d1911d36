# The sample entries and the batch files they run. DORVEK.DAT is the user's
# file once it is there: it is copied only into a dist directory without one.
set(DORVEK_SAMPLE_BATCH_FILES LISTING.BAT SYSINFO.BAT)
set(DORVEK_SHIPPED_BATCH_FILES)
foreach(bat ${DORVEK_SAMPLE_BATCH_FILES})
  add_custom_command(
    OUTPUT ${DORVEK_DIST_DIR}/${bat}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${bat} ${DORVEK_DIST_DIR}/${bat}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${bat})
  list(APPEND DORVEK_SHIPPED_BATCH_FILES ${DORVEK_DIST_DIR}/${bat})
endforeach()
add_custom_target(dorvek_entries ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${DORVEK_SAMPLE_ENTRIES} -DTARGET=${DORVEK_DIST_DIR}/DORVEK.DAT
          -P ${CMAKE_CURRENT_SOURCE_DIR}/entries_install.cmake
  DEPENDS ${DORVEK_SHIPPED_BATCH_FILES}
  COMMENT "Shipping the sample entries where there are none")
add_dependencies(dorvek_entries dorvek_sample_entries)
