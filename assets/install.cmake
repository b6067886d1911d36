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
install(FILES ${CMAKE_BINARY_DIR}/generated/dorvek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
