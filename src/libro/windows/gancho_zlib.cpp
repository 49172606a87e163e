// Windows: the executables are linked statically, so the workbook writer's
// call to zlib's stream set-up is redirected at link time
// (-Wl,--wrap=deflateInit2_, see CMakeLists.txt): it lands here and goes on
// to zlib's own with the level that the guard of compresion.h chooses.
#include <zlib.h>

#include "libro/compresion.h"

extern "C" int __real_deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                                    int strategy, const char* version, int stream_size);

extern "C" int __wrap_deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                                    int strategy, const char* version, int stream_size) {
  return __real_deflateInit2_(strm, libro::nivel_de_compresion(level), method, windowBits, memLevel, strategy,
                              version, stream_size);
}
