# What `cmake --install` puts under the prefix: the loader in bin, the
# program's files together in lib/dorvek, read-only to everyone, and the
# desktop entry, the icons and the manual page.
install(TARGETS dorvek_loader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS dorvek_menu RUNTIME DESTINATION ${DORVEK_INSTALL_FILES_DIR})
set(DORVEK_INSTALLED_DATA ${DORVEK_DIST_DIR}/DORVEK.OVL ${DORVEK_DIST_DIR}/DORVEK.DOC
    ${CMAKE_CURRENT_SOURCE_DIR}/entries.txt)
foreach(bat ${DORVEK_SAMPLE_BATCH_FILES})
  list(APPEND DORVEK_INSTALLED_DATA ${CMAKE_CURRENT_SOURCE_DIR}/${bat})
endforeach()
install(FILES ${DORVEK_INSTALLED_DATA} DESTINATION ${DORVEK_INSTALL_FILES_DIR})

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/dorvek.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${DORVEK_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/generated/icons/${size}x${size}/dorvek.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(DORVEK_FILES ${DORVEK_INSTALL_FULL_FILES_DIR})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/dorvek.1.in ${CMAKE_BINARY_DIR}/generated/dorvek.1 @ONLY)

# The manual page and the change log are installed compressed, as Debian
# installs them (gzip -n: no name or time stamp, so the build repeats).
# The maintainer a packager's build names: a placeholder until the project
# has a mail address of its own (pass -DDORVEK_MAINTAINER="Name <address>").
set(DORVEK_MAINTAINER "The Dorvek developers <dorvek@dorvek.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
find_program(DORVEK_GZIP gzip REQUIRED)
set(DORVEK_GENERATED_DOC ${CMAKE_BINARY_DIR}/generated/doc)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/changelog.in ${DORVEK_GENERATED_DOC}/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/dorvek.1.gz ${DORVEK_GENERATED_DOC}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DORVEK_GENERATED_DOC}
  COMMAND ${DORVEK_GZIP} -9nc ${CMAKE_BINARY_DIR}/generated/dorvek.1 > ${CMAKE_BINARY_DIR}/generated/dorvek.1.gz
  COMMAND ${DORVEK_GZIP} -9nc ${DORVEK_GENERATED_DOC}/changelog > ${DORVEK_GENERATED_DOC}/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/generated/dorvek.1 ${DORVEK_GENERATED_DOC}/changelog
  VERBATIM)
add_custom_target(dorvek_compressed_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/generated/dorvek.1.gz ${DORVEK_GENERATED_DOC}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/generated/dorvek.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/copyright
        ${DORVEK_GENERATED_DOC}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dorvek)
