#include "libro/numeros_exactos.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

thread_local int activos = 0;

// The formats in which the workbook library prints a double: alone (attribute
// values, chart and page numbers) and in a number cell with or without a style.
constexpr const char* SOLO = "%.16G";
constexpr const char* CELDA_CON_ESTILO = "<c r=\"%s\" s=\"%d\"><v>%.16G</v></c>";
constexpr const char* CELDA = "<c r=\"%s\"><v>%.16G</v></c>";

bool es(const char* formato, const char* modelo) { return formato && std::strcmp(formato, modelo) == 0; }

}  // namespace

namespace libro {

Numeros_del_libro::Numeros_del_libro() { ++activos; }
Numeros_del_libro::~Numeros_del_libro() { --activos; }

size_t forma_exacta(double d, char* buf) {
  auto r = std::to_chars(buf, buf + 31, d);
  *r.ptr = '\0';
  return static_cast<size_t>(r.ptr - buf);
}

}  // namespace libro

// The C library's formatting, seen first by the dynamic linker (the
// executable exports them).
extern "C" int snprintf(char* s, size_t n, const char* formato, ...) noexcept {
  va_list ap;
  va_start(ap, formato);
  int r;
  if (activos > 0 && es(formato, SOLO)) {
    double d = va_arg(ap, double);
    if (std::isfinite(d)) {
      char buf[32];
      size_t largo = libro::forma_exacta(d, buf);
      if (n > 0) {
        size_t k = largo < n - 1 ? largo : n - 1;
        std::memcpy(s, buf, k);
        s[k] = '\0';
      }
      va_end(ap);
      return static_cast<int>(largo);
    }
    // Not finite: the C library's own text, as without the guard.
    va_end(ap);
    va_start(ap, formato);
  }
  r = std::vsnprintf(s, n, formato, ap);
  va_end(ap);
  return r;
}

extern "C" int __fprintf_chk(std::FILE* f, int, const char* formato, ...) {
  va_list ap;
  va_start(ap, formato);
  int r = -1;
  const bool con_estilo = es(formato, CELDA_CON_ESTILO);
  if (activos > 0 && (con_estilo || es(formato, CELDA))) {
    const char* ref = va_arg(ap, const char*);
    int estilo = con_estilo ? va_arg(ap, int) : 0;
    double d = va_arg(ap, double);
    if (std::isfinite(d)) {
      char buf[32];
      libro::forma_exacta(d, buf);
      r = con_estilo ? std::fprintf(f, "<c r=\"%s\" s=\"%d\"><v>%s</v></c>", ref, estilo, buf)
                     : std::fprintf(f, "<c r=\"%s\"><v>%s</v></c>", ref, buf);
      va_end(ap);
      return r;
    }
    va_end(ap);
    va_start(ap, formato);
  }
  r = std::vfprintf(f, formato, ap);
  va_end(ap);
  return r;
}
