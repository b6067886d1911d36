# The sample entries template and the batch files its entries run, beside the
# menu in the dist directory. The loader makes DORVEK.DAT from the template
# when a home has none; DORVEK.DAT is the user's file once it is there.
set(DORVEK_SAMPLE_BATCH_FILES LISTING.BAT SYSINFO.BAT CACHE INTERNAL "")
set(DORVEK_SHIPPED_SAMPLE_FILES)
foreach(file ${DORVEK_SAMPLE_BATCH_FILES} entries.txt)
  add_custom_command(
    OUTPUT ${DORVEK_DIST_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${DORVEK_DIST_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  list(APPEND DORVEK_SHIPPED_SAMPLE_FILES ${DORVEK_DIST_DIR}/${file})
endforeach()
add_custom_target(dorvek_entries ALL DEPENDS ${DORVEK_SHIPPED_SAMPLE_FILES})
add_dependencies(dorvek_entries dorvek_sample_entries)
