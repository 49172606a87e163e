# The Windows executables' resources (src/app/windows/):
#   cx_recursos_windows(<target>)   the program's: the manifest (UTF-8 code page,
#                                   per-monitor DPI, long paths, Windows 10/11,
#                                   common controls 6), the brand icon and the
#                                   version information;
#   cx_manifiesto_windows(<target>) the manifest only, for the test programs, so
#                                   that they see paths the way the program does.
# The icon cuadrix.ico (16 to 256 pixels) is made at build time from the SVG in
# data/ with rsvg-convert and ImageMagick's convert.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(CX_CONVERT convert REQUIRED)

set(CX_RECURSOS_WINDOWS ${CMAKE_SOURCE_DIR}/src/app/windows)
set(CX_RECURSOS_GENERADOS ${CMAKE_BINARY_DIR}/recursos_windows)
set(CX_ICONO_SVG ${CMAKE_SOURCE_DIR}/data/com.orvana.Cuadrix.svg)
set(CX_ICO ${CX_RECURSOS_GENERADOS}/cuadrix.ico)

set(pngs)
foreach(t 16 24 32 48 64 128 256)
  set(png ${CX_RECURSOS_GENERADOS}/cuadrix-${t}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CX_RECURSOS_GENERADOS}
    COMMAND ${RSVG_CONVERT} -w ${t} -h ${t} -o ${png} ${CX_ICONO_SVG}
    DEPENDS ${CX_ICONO_SVG}
    VERBATIM)
  list(APPEND pngs ${png})
endforeach()
add_custom_command(OUTPUT ${CX_ICO}
  COMMAND ${CX_CONVERT} ${pngs} ${CX_ICO}
  DEPENDS ${pngs}
  VERBATIM)
add_custom_target(icono_windows DEPENDS ${CX_ICO})

# The version as the resource compiler wants it: four numbers and a text.
set(CX_VERSION_NUMEROS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR}")
foreach(parte ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  string(APPEND CX_VERSION_NUMEROS ",${parte}")
endforeach()
string(REPLACE "," ";" partes "${CX_VERSION_NUMEROS}")
list(LENGTH partes n)
while(n LESS 4)
  string(APPEND CX_VERSION_NUMEROS ",0")
  math(EXPR n "${n} + 1")
endwhile()
file(WRITE ${CX_RECURSOS_GENERADOS}/version_windows.h.nuevo
  "#define CX_VERSION_NUMEROS ${CX_VERSION_NUMEROS}\n#define CX_VERSION_TEXTO \"${PROJECT_VERSION}\"\n")
file(COPY_FILE ${CX_RECURSOS_GENERADOS}/version_windows.h.nuevo ${CX_RECURSOS_GENERADOS}/version_windows.h
     ONLY_IF_DIFFERENT)

# cx_propiedades_rc(<rc>): what windres needs to compile one of them, set in the
# calling folder (source file properties belong to a folder).
function(cx_propiedades_rc rc)
  # windres looks for the files an .rc names in its include folders.
  set_source_files_properties(${CX_RECURSOS_WINDOWS}/${rc} PROPERTIES
    INCLUDE_DIRECTORIES "${CX_RECURSOS_WINDOWS};${CX_RECURSOS_GENERADOS}"
    OBJECT_DEPENDS "${CX_RECURSOS_WINDOWS}/cuadrix.manifest;${CX_RECURSOS_GENERADOS}/version_windows.h;${CX_ICO}")
endfunction()

function(cx_recursos_windows objetivo)
  # One manifest only: the full resources replace the manifest-only ones that
  # a test program may already have.
  get_target_property(fuentes ${objetivo} SOURCES)
  list(REMOVE_ITEM fuentes ${CX_RECURSOS_WINDOWS}/manifiesto.rc)
  set_property(TARGET ${objetivo} PROPERTY SOURCES ${fuentes})
  cx_propiedades_rc(cuadrix.rc)
  target_sources(${objetivo} PRIVATE ${CX_RECURSOS_WINDOWS}/cuadrix.rc)
  add_dependencies(${objetivo} icono_windows)
endfunction()

function(cx_manifiesto_windows objetivo)
  cx_propiedades_rc(manifiesto.rc)
  target_sources(${objetivo} PRIVATE ${CX_RECURSOS_WINDOWS}/manifiesto.rc)
  add_dependencies(${objetivo} icono_windows)
endfunction()
