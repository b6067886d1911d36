# The sample entries template is checked at build time against the place it
# installs to: a field that does not fit stops the build. The loader makes
# each user's entries from the same template at their first start.
add_executable(make_entries ${CMAKE_CURRENT_SOURCE_DIR}/make_entries.cpp
               ${CMAKE_SOURCE_DIR}/loader/sample_entries.cpp)
set(DORVEK_SAMPLE_ENTRIES ${CMAKE_BINARY_DIR}/generated/DORVEK.DAT CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${DORVEK_SAMPLE_ENTRIES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_entries ${CMAKE_SOURCE_DIR}/assets/entries.txt ${DORVEK_SAMPLE_ENTRIES}
          ${DORVEK_INSTALL_FULL_FILES_DIR}
  DEPENDS make_entries ${CMAKE_SOURCE_DIR}/assets/entries.txt
  COMMENT "Checking the sample entries template"
  VERBATIM)
add_custom_target(dorvek_sample_entries ALL DEPENDS ${DORVEK_SAMPLE_ENTRIES})
