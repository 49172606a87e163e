// zlib's stream set-up, seen first by the dynamic linker (the executable
// exports it, see CMakeLists.txt), forwarded to zlib's own with the level that
// the guard of compresion.h chooses.
#include <dlfcn.h>
#include <zlib.h>

#include "libro/compresion.h"

extern "C" int deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel, int strategy,
                             const char* version, int stream_size) {
  using Fn = int (*)(z_streamp, int, int, int, int, int, const char*, int);
  static Fn original = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "deflateInit2_"));
  if (!original) return Z_STREAM_ERROR;
  return original(strm, libro::nivel_de_compresion(level), method, windowBits, memLevel, strategy, version,
                  stream_size);
}
