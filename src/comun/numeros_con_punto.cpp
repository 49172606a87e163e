#include "comun/numeros_con_punto.h"

#include <clocale>
#include <locale.h>

namespace comun {

namespace {
// The "C" locale, made once and kept for the whole run.
locale_t locale_c() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
}  // namespace

Numeros_con_punto::Numeros_con_punto() : previo(nullptr) {
  if (locale_t c = locale_c()) previo = uselocale(c);
}

Numeros_con_punto::~Numeros_con_punto() {
  if (previo) uselocale(static_cast<locale_t>(previo));
}

}  // namespace comun
