// Fast compression for the workbooks this module writes. libxlsxwriter packs
// its zip container at zlib's default level and offers no setting for it;
// deflating takes about half of a large write. While a `Compresion_rapida`
// guard lives on a thread, zlib streams that this thread opens at the default
// level use the fastest level instead: the file is a little larger and is
// written much faster. Other threads and other levels are left as they are.
// The hook on zlib's stream set-up is per system (gancho_zlib.cpp): on Linux
// the executables export it to the dynamic linker; on Windows the static link
// wraps zlib's symbol (windows/gancho_zlib.cpp).
//
//   Compresion_rapida              the guard: the fastest level while it lives on this thread
//   nivel_de_compresion(nivel)     the level a zlib stream opened now on this thread gets:
//                                  Z_BEST_SPEED for the default level under a guard,
//                                  `nivel` otherwise
#pragma once

namespace libro {

struct Compresion_rapida {
  Compresion_rapida();
  ~Compresion_rapida();
  Compresion_rapida(const Compresion_rapida&) = delete;
  Compresion_rapida& operator=(const Compresion_rapida&) = delete;
};

int nivel_de_compresion(int nivel);

}  // namespace libro
