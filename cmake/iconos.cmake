# The program's icon as PNG files of every usual size, made at build time from
# the SVG in data/, into <build>/iconos/cuadrix-<size>.png: the window takes
# them from the resource folder, the install puts them in the hicolor theme too.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(CX_ICONO_SVG ${CMAKE_SOURCE_DIR}/data/com.orvana.Cuadrix.svg)
set(CX_TAMANOS_ICONO 16 24 32 48 64 128 256 512)
set(CX_ICONOS_PNG)
foreach(t IN LISTS CX_TAMANOS_ICONO)
  set(png ${CMAKE_BINARY_DIR}/iconos/cuadrix-${t}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/iconos
    COMMAND ${RSVG_CONVERT} -w ${t} -h ${t} -o ${png} ${CX_ICONO_SVG}
    DEPENDS ${CX_ICONO_SVG}
    VERBATIM)
  list(APPEND CX_ICONOS_PNG ${png})
endforeach()
add_custom_target(iconos ALL DEPENDS ${CX_ICONOS_PNG})
