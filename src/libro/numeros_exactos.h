// Numbers in the written workbook's parts, exact and with a point under any
// locale. The workbook library prints every double with the C library's
// "%.16G": its decimal mark follows the locale (a comma under a Spanish
// desktop), and 16 significant digits do not always read back as the same
// double (0.30000000000000004 becomes 0.3, and the largest double
// 1.7976931348623157e308 becomes a number past the largest).
//
//   Numeros_del_libro g;   while `g` lives, on this thread: the C library
//                          formats and reads numbers in the "C" locale
//                          (comun::Numeros_con_punto), and the library's calls
//                          that print one double with "%.16G" print the
//                          shortest text that reads back as the same double
//                          (std::to_chars: 0.30000000000000004,
//                          1.7976931348623157e+308, 36.5, 1e+16)
//   forma_exacta(d, buf)   that text into `buf` (at least 32 bytes); its length
//
// The library reaches snprintf and __fprintf_chk through the dynamic linker;
// the executables export this module's versions of both (see CMakeLists.txt),
// which print those doubles themselves while a guard lives on the calling
// thread and hand every other call to the C library unchanged.
//
// On Windows the library is built with its own locale-free printing of
// doubles (USE_DTOA_LIBRARY: round-trip exact, with a point), so the guard
// there only holds the "C" locale (windows/numeros_exactos.cpp).
#pragma once
#include <cstddef>

#include "comun/numeros_con_punto.h"

namespace libro {

struct Numeros_del_libro {
  Numeros_del_libro();
  ~Numeros_del_libro();
  Numeros_del_libro(const Numeros_del_libro&) = delete;
  Numeros_del_libro& operator=(const Numeros_del_libro&) = delete;

 private:
  comun::Numeros_con_punto punto;
};

size_t forma_exacta(double d, char* buf);

}  // namespace libro
