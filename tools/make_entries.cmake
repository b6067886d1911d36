# The sample entries file, built from assets/entries.txt. assets/entries.cmake
# ships it into the dist directory when none is there.
add_executable(make_entries ${CMAKE_CURRENT_SOURCE_DIR}/make_entries.cpp)
set(DORVEK_SAMPLE_ENTRIES ${CMAKE_BINARY_DIR}/generated/DORVEK.DAT CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${DORVEK_SAMPLE_ENTRIES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_entries ${CMAKE_SOURCE_DIR}/assets/entries.txt ${DORVEK_SAMPLE_ENTRIES}
          ${DORVEK_DIST_DIR}
  DEPENDS make_entries ${CMAKE_SOURCE_DIR}/assets/entries.txt
  COMMENT "Building the sample entries file")
add_custom_target(dorvek_sample_entries DEPENDS ${DORVEK_SAMPLE_ENTRIES})
