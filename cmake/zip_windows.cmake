# Cuadrix-<version>-windows.zip, the folder a Windows user unpacks:
#   Cuadrix\cuadrix.exe  Cuadrix\cuadrix-consola.exe  Cuadrix\web\
#   Cuadrix\Plantillas\  (the example templates)
# Built by the target zip_windows (make zip-windows) from the executables of
# the targets cuadrix and cuadrix_consola, once the Windows build has them.
find_program(CX_ZIP zip REQUIRED)
set(CX_ZIP_WINDOWS ${CMAKE_BINARY_DIR}/Cuadrix-${PROJECT_VERSION}-windows.zip)
set(CX_ZIP_CARPETA ${CMAKE_BINARY_DIR}/zip)

if(TARGET cuadrix AND TARGET cuadrix_consola)
  add_custom_target(zip_windows
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CX_ZIP_CARPETA} ${CX_ZIP_WINDOWS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CX_ZIP_CARPETA}/Cuadrix
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:cuadrix> ${CX_ZIP_CARPETA}/Cuadrix/cuadrix.exe
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:cuadrix_consola> ${CX_ZIP_CARPETA}/Cuadrix/cuadrix-consola.exe
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/web ${CX_ZIP_CARPETA}/Cuadrix/web
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/plantillas ${CX_ZIP_CARPETA}/Cuadrix/Plantillas
    # -X: no Unix owners or extra times inside; the same files make the same zip.
    COMMAND ${CMAKE_COMMAND} -E chdir ${CX_ZIP_CARPETA} ${CX_ZIP} -q -r -X ${CX_ZIP_WINDOWS} Cuadrix
    DEPENDS cuadrix cuadrix_consola
    COMMENT "Empaquetando ${CX_ZIP_WINDOWS}"
    VERBATIM)

  # Cuadrix-<version>-instalador.exe (make windows): the same folder, with the
  # icon, installed per user by NSIS (scripts/windows/instalador.nsi).
  find_program(CX_MAKENSIS makensis REQUIRED)
  set(CX_INSTALADOR_WINDOWS ${CMAKE_BINARY_DIR}/Cuadrix-${PROJECT_VERSION}-instalador.exe)
  set(CX_INSTALADOR_CARPETA ${CMAKE_BINARY_DIR}/instalador/Cuadrix)
  add_custom_target(instalador_windows
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CX_INSTALADOR_CARPETA} ${CX_INSTALADOR_WINDOWS}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CX_ZIP_CARPETA}/Cuadrix ${CX_INSTALADOR_CARPETA}
    COMMAND ${CMAKE_COMMAND} -E copy ${CX_ICO} ${CX_INSTALADOR_CARPETA}/cuadrix.ico
    COMMAND ${CX_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DORIGEN=${CX_INSTALADOR_CARPETA}
            -DSALIDA=${CX_INSTALADOR_WINDOWS} ${CMAKE_SOURCE_DIR}/scripts/windows/instalador.nsi
    DEPENDS zip_windows icono_windows
    COMMENT "Construyendo ${CX_INSTALADOR_WINDOWS}"
    VERBATIM)
else()
  add_custom_target(instalador_windows)
  add_custom_target(zip_windows
    COMMAND ${CMAKE_COMMAND} -E echo "El zip para Windows espera cuadrix.exe y cuadrix-consola.exe, que esta construcción aún no tiene (CX_WINDOWS_SALAS)."
    VERBATIM)
endif()
