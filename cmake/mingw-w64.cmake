# Toolchain for the Windows build (make windows configures build-win/ with it):
# Debian's mingw-w64 compilers with POSIX threads (std::thread, std::mutex),
# libraries looked up only in the cache that scripts/dependencias_windows.sh
# built (CX_PREFIJO_WINDOWS) and in Debian's mingw root, every executable linked
# statically (no DLL beside it but the system's), and run here through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CX_TRIPLETE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${CX_TRIPLETE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CX_TRIPLETE}-g++-posix)
set(CMAKE_RC_COMPILER ${CX_TRIPLETE}-windres)

# The cache's prefix: given on the command line the first time, kept in
# CMakeCache.txt, and passed on to the compiler checks' own projects.
set(CX_PREFIJO_WINDOWS "${CX_PREFIJO_WINDOWS}" CACHE PATH
    "Bibliotecas para Windows construidas por scripts/dependencias_windows.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CX_PREFIJO_WINDOWS)
if(NOT CX_PREFIJO_WINDOWS OR NOT EXISTS "${CX_PREFIJO_WINDOWS}/clave.txt")
  message(FATAL_ERROR "Falta la caché de bibliotecas para Windows (CX_PREFIJO_WINDOWS=\"${CX_PREFIJO_WINDOWS}\"). "
                      "Constrúyela con: make windows (o sh scripts/dependencias_windows.sh)")
endif()

set(CMAKE_FIND_ROOT_PATH ${CX_PREFIJO_WINDOWS} /usr/${CX_TRIPLETE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test executables run under wine, in a prefix of the build folder's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_ejecutar.sh ${CMAKE_BINARY_DIR}/wine)
