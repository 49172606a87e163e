// Fast compression for the workbooks this module writes. libxlsxwriter packs
// its zip container at zlib's default level and offers no setting for it;
// deflating takes about half of a large write. While a `Compresion_rapida`
// guard lives on a thread, zlib streams that this thread opens at the default
// level use the fastest level instead: the file is a little larger and is
// written much faster. Other threads and other levels are left as they are.
// On Linux the executables export the hook to the dynamic linker; on Windows
// the static link wraps zlib's symbol (windows/compresion.cpp).
#pragma once

namespace libro {

struct Compresion_rapida {
  Compresion_rapida();
  ~Compresion_rapida();
  Compresion_rapida(const Compresion_rapida&) = delete;
  Compresion_rapida& operator=(const Compresion_rapida&) = delete;
};

}  // namespace libro
