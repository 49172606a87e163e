# The libraries every room links, under neutral names, so that one tree builds
# both the Linux program and the Windows one:
#   cx::zip cx::xlsxwriter cx::pugixml cx::json cx::httplib cx::zlib
#   cx::gtest (GoogleTest with its main), cx::gtest_solo (without it), cx::gmock
#   cx::benchmark (Google Benchmark, for bench/; not in the sanitizer build)
#   and on Linux only: cx::glib cx::gtk cx::webkit cx::curl
# On Linux they are Debian's pkg-config and CMake targets; on Windows, the static
# libraries that scripts/dependencias_windows.sh cross-built into its cache
# (CMAKE_FIND_ROOT_PATH, set by cmake/mingw-w64.cmake). A static link loses
# pkg-config's private libraries, so zlib and the Windows system libraries are
# named here.

# cx_dependencia(<name> <targets or libraries...>): the neutral target cx::<name>.
function(cx_dependencia nombre)
  add_library(cx_dependencia_${nombre} INTERFACE)
  target_link_libraries(cx_dependencia_${nombre} INTERFACE ${ARGN})
  add_library(cx::${nombre} ALIAS cx_dependencia_${nombre})
endfunction()

find_package(Threads REQUIRED)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(pugixml REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)

  cx_dependencia(zip PkgConfig::LIBZIP)
  cx_dependencia(xlsxwriter PkgConfig::XLSXWRITER)
  cx_dependencia(pugixml pugixml)
  cx_dependencia(json nlohmann_json::nlohmann_json)
  cx_dependencia(httplib PkgConfig::HTTPLIB)
  cx_dependencia(zlib z)
  cx_dependencia(glib PkgConfig::GLIB)
  cx_dependencia(gtk PkgConfig::GTK)
  cx_dependencia(webkit PkgConfig::WEBKIT)
  cx_dependencia(curl PkgConfig::CURL)
  if(CUADRIX_PRUEBAS)
    find_package(GTest REQUIRED)
    cx_dependencia(gtest GTest::gtest GTest::gtest_main)
    cx_dependencia(gtest_solo GTest::gtest)
    cx_dependencia(gmock GTest::gmock)
  endif()
  if(CUADRIX_PRUEBAS AND NOT CUADRIX_SANEAR)
    find_package(benchmark REQUIRED)
    cx_dependencia(benchmark benchmark::benchmark)
  endif()
  return()
endif()

# Windows: Debian's mingw zlib, static, and the cache's libraries.
find_library(CX_ZLIB_ESTATICA NAMES libz.a REQUIRED)
find_path(CX_ZLIB_CABECERAS zlib.h REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${CX_ZLIB_ESTATICA}
                      INTERFACE_INCLUDE_DIRECTORIES ${CX_ZLIB_CABECERAS})
cx_dependencia(zlib ZLIB::ZLIB)

# libzip's config names ZLIB::ZLIB and advapi32; its header wants ZIP_STATIC
# for a static library, or it declares every function as imported from a DLL.
find_package(libzip CONFIG REQUIRED)
cx_dependencia(zip libzip::zip)
target_compile_definitions(cx_dependencia_zip INTERFACE ZIP_STATIC)

# libxlsxwriter 1.1 installs no CMake config: its library, its bundled minizip
# inside, and zlib.
find_library(CX_XLSXWRITER_ESTATICA NAMES libxlsxwriter.a REQUIRED)
find_path(CX_XLSXWRITER_CABECERAS xlsxwriter.h REQUIRED)
add_library(cx_xlsxwriter_importada STATIC IMPORTED)
set_target_properties(cx_xlsxwriter_importada PROPERTIES IMPORTED_LOCATION ${CX_XLSXWRITER_ESTATICA}
                      INTERFACE_INCLUDE_DIRECTORIES ${CX_XLSXWRITER_CABECERAS})
cx_dependencia(xlsxwriter cx_xlsxwriter_importada ZLIB::ZLIB)

find_package(pugixml CONFIG REQUIRED)
cx_dependencia(pugixml pugixml::pugixml)

# The two header-only libraries, copied from their source packages.
find_path(CX_JSON_CABECERAS nlohmann/json.hpp REQUIRED)
cx_dependencia(json)
target_include_directories(cx_dependencia_json INTERFACE ${CX_JSON_CABECERAS})
find_path(CX_HTTPLIB_CABECERAS httplib.h REQUIRED)
cx_dependencia(httplib ws2_32 Threads::Threads)
target_include_directories(cx_dependencia_httplib INTERFACE ${CX_HTTPLIB_CABECERAS})

if(CUADRIX_PRUEBAS)
  find_package(GTest CONFIG REQUIRED)
  cx_dependencia(gtest GTest::gtest GTest::gtest_main)
  cx_dependencia(gtest_solo GTest::gtest)
  cx_dependencia(gmock GTest::gmock)
endif()
# Its config brings shlwapi and the static library's define along.
if(CUADRIX_PRUEBAS AND NOT CUADRIX_SANEAR)
  find_package(benchmark CONFIG REQUIRED)
  cx_dependencia(benchmark benchmark::benchmark)
endif()
