# Install layout (prefix/bin, prefix/share/cuadrix, the desktop file, icons and
# AppStream metainfo) and the Debian package that `make deb` builds with CPack.
include(GNUInstallDirs)
set(CX_ID com.orvana.Cuadrix)

install(TARGETS cuadrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cuadrix/web)
# The example templates; the program copies them into each user's data folder.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/plantillas/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cuadrix/Plantillas)
install(FILES ${CX_ICONOS_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/cuadrix/iconos)
foreach(t IN LISTS CX_TAMANOS_ICONO)
  install(FILES ${CMAKE_BINARY_DIR}/iconos/cuadrix-${t}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${t}x${t}/apps RENAME ${CX_ID}.png)
endforeach()
install(FILES ${CX_ICONO_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/${CX_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${CX_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Compressed the way Debian wants them: gzip -9n, no name or time inside.
set(CX_GZ ${CMAKE_BINARY_DIR}/paquete)
add_custom_command(OUTPUT ${CX_GZ}/changelog.gz ${CX_GZ}/cuadrix.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CX_GZ}
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/data/changelog' > '${CX_GZ}/changelog.gz'"
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/data/cuadrix.1' > '${CX_GZ}/cuadrix.1.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog ${CMAKE_SOURCE_DIR}/data/cuadrix.1
  VERBATIM)
add_custom_target(paquete_documentos ALL DEPENDS ${CX_GZ}/changelog.gz ${CX_GZ}/cuadrix.1.gz)
install(FILES ${CX_GZ}/cuadrix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright ${CX_GZ}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cuadrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvana)
set(CPACK_PACKAGE_CONTACT "Orvana <cuadrix@orvana.com.ve>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvana <cuadrix@orvana.com.ve>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orvana.com.ve/cuadrix)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps does not see it: GTK draws SVG icons
# through this pixbuf loader.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "librsvg2-common")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc")
# The first line is the synopsis; CPack indents the lines after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "llena y guarda plantillas de hoja de cálculo
Cuadrix muestra las plantillas de hoja de cálculo instaladas como tarjetas,
abre la vista de cada una en una sola ventana y guarda cada cambio en el
libro .xlsx de la plantilla, con montos en bolívares y dólares y la tasa
oficial del día. Hecho para pequeños negocios de Venezuela.")
include(CPack)
