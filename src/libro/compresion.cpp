#include "libro/compresion.h"

#include <dlfcn.h>
#include <zlib.h>

namespace {
thread_local int rapida = 0;
}

namespace libro {
Compresion_rapida::Compresion_rapida() { ++rapida; }
Compresion_rapida::~Compresion_rapida() { --rapida; }
}  // namespace libro

// zlib's stream set-up, seen first by the dynamic linker (the executable
// exports it), forwarded to zlib's own with the level chosen above.
extern "C" int deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel, int strategy,
                             const char* version, int stream_size) {
  using Fn = int (*)(z_streamp, int, int, int, int, int, const char*, int);
  static Fn original = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "deflateInit2_"));
  if (!original) return Z_STREAM_ERROR;
  if (rapida > 0 && level == Z_DEFAULT_COMPRESSION) level = Z_BEST_SPEED;
  return original(strm, level, method, windowBits, memLevel, strategy, version, stream_size);
}
