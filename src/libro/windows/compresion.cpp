// Windows: the executables are linked statically, so the workbook writer's
// call to zlib's stream set-up is redirected at link time
// (-Wl,--wrap=deflateInit2_, see CMakeLists.txt): it lands here and goes on
// to zlib's own with the level chosen by the guard.
#include <zlib.h>

#include "libro/compresion.h"

namespace {
thread_local int rapida = 0;
}

namespace libro {
Compresion_rapida::Compresion_rapida() { ++rapida; }
Compresion_rapida::~Compresion_rapida() { --rapida; }
}  // namespace libro

extern "C" int __real_deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                                    int strategy, const char* version, int stream_size);

extern "C" int __wrap_deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                                    int strategy, const char* version, int stream_size) {
  if (rapida > 0 && level == Z_DEFAULT_COMPRESSION) level = Z_BEST_SPEED;
  return __real_deflateInit2_(strm, level, method, windowBits, memLevel, strategy, version, stream_size);
}
