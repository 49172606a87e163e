// Windows: the workbook library is built with its own locale-free printing of
// doubles (USE_DTOA_LIBRARY), which prints the shortest text that reads back
// as the same double with a point, so no call of it needs catching here. The
// guard still holds the "C" locale on the thread, for whatever else of the
// C library the write reaches.
#include <charconv>

#include "libro/numeros_exactos.h"

namespace libro {

Numeros_del_libro::Numeros_del_libro() = default;
Numeros_del_libro::~Numeros_del_libro() = default;

size_t forma_exacta(double d, char* buf) {
  auto r = std::to_chars(buf, buf + 31, d);
  *r.ptr = '\0';
  return static_cast<size_t>(r.ptr - buf);
}

}  // namespace libro
