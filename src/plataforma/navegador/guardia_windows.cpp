// The guard on Windows: off. Chromium takes its debugging pipe there as two
// inherited handles named on its command line, not as descriptors 3 and 4;
// until that is written the browser starts without the pipe. What still
// holds: the browser reaches only the program's own ports (the refusing
// proxy and the host rules of argumentos_navegador), so a page that moves
// the window elsewhere shows the browser's error page and sends nothing.
#include "plataforma/navegador/guardia.h"

namespace navegador {

bool preparar(Guardia&) { return false; }

int extremo_del_navegador(const Guardia& g) { return g.del_navegador; }

void vigilar(Guardia&, std::function<bool(const std::string&)>) {}

void soltar(Guardia&) {}

}  // namespace navegador
