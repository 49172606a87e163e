// Windows: the C runtime's numbers follow the "C" locale while a guard lives.
// Where the runtime has per-thread locales (_configthreadlocale), the thread's
// own locale is set to "C" and put back after. The system's msvcrt.dll that
// the program is linked against has none (mingw-w64's _configthreadlocale
// answers -1 there; measured under wine): then LC_NUMERIC is set to "C" for
// the whole process while any guard lives, and put back when the last one
// ends. That touches other threads only when something set a locale with a
// decimal comma first; the program itself never sets one on Windows (the
// console gets UTF-8 through SetConsoleOutputCP, not setlocale).
#include <clocale>
#include <locale.h>
#include <mutex>
#include <string>

#include "comun/numeros_con_punto.h"

namespace comun {

namespace {

struct Previo {
  bool por_hilo;     // the thread's own locale was changed (else the process's)
  int config;        // what _configthreadlocale answered
  std::string nombre;  // the thread's locale, as setlocale names it
};

std::mutex M;
int VIVOS = 0;              // guards living that share the process's change
std::string NUMERICO_PREVIO;  // LC_NUMERIC before the first of them; "" unchanged

}  // namespace

Numeros_con_punto::Numeros_con_punto() : previo(nullptr) {
  int config = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (config != -1) {
    const char* actual = std::setlocale(LC_ALL, nullptr);
    auto* p = new Previo{true, config, actual ? actual : "C"};
    std::setlocale(LC_ALL, "C");
    previo = p;
    return;
  }
  std::lock_guard<std::mutex> l(M);
  if (VIVOS++ == 0) {
    const char* actual = std::setlocale(LC_NUMERIC, nullptr);
    NUMERICO_PREVIO.clear();
    if (actual && std::string(actual) != "C") {
      NUMERICO_PREVIO = actual;
      std::setlocale(LC_NUMERIC, "C");
    }
  }
  previo = new Previo{false, config, ""};
}

Numeros_con_punto::~Numeros_con_punto() {
  auto* p = static_cast<Previo*>(previo);
  if (!p) return;
  if (p->por_hilo) {
    std::setlocale(LC_ALL, p->nombre.c_str());
    _configthreadlocale(p->config);
  } else {
    std::lock_guard<std::mutex> l(M);
    if (--VIVOS == 0 && !NUMERICO_PREVIO.empty()) std::setlocale(LC_NUMERIC, NUMERICO_PREVIO.c_str());
  }
  delete p;
}

}  // namespace comun
