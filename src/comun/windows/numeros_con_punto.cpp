// Windows: the C runtime's locale made per thread for the guard's life, set to
// "C" on this thread, then the thread's own locale and setting put back.
// printf's %f/%g (the runtime's and mingw's own, which reads localeconv())
// and strtod follow the thread's locale once it is per thread.
#include <clocale>
#include <locale.h>
#include <string>

#include "comun/numeros_con_punto.h"

namespace comun {

namespace {
struct Previo {
  int por_hilo;        // what _configthreadlocale answered
  std::string nombre;  // the thread's locale, as setlocale names it
};
}  // namespace

Numeros_con_punto::Numeros_con_punto() : previo(nullptr) {
  int por_hilo = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (por_hilo == -1) return;
  const char* actual = std::setlocale(LC_ALL, nullptr);
  auto* p = new Previo{por_hilo, actual ? actual : "C"};
  std::setlocale(LC_ALL, "C");
  previo = p;
}

Numeros_con_punto::~Numeros_con_punto() {
  auto* p = static_cast<Previo*>(previo);
  if (!p) return;
  std::setlocale(LC_ALL, p->nombre.c_str());
  _configthreadlocale(p->por_hilo);
  delete p;
}

}  // namespace comun
