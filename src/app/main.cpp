// Start-up: the program's identity, the scan of the templates folder, and the
// one window with the page bridge, whose event loop runs until it closes. With
// --puente the same bridge answers on standard input/output instead, without
// a window (puente.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/arranque.h"
#include "app/plataforma.h"
#include "app/prueba.h"
#include "app/puente.h"
#include "app/vistas.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

int main(int argc, char** argv) {
  app::Banderas b = app::banderas(std::vector<std::string>(argv + 1, argv + argc));
  if (b.ayuda || b.version) {
    std::fputs((b.ayuda ? app::texto_ayuda() : app::texto_version()).c_str(), stdout);
    return 0;
  }

  std::FILE* protocolo = stdout;
  if (b.puente) {
    // Standard output carries only the protocol: every other line the program
    // prints goes to standard error.
    std::fflush(stdout);
    int fd = dup(STDOUT_FILENO);
    protocolo = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!protocolo || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      std::fprintf(stderr, "No pude preparar la salida del puente.\n");
      return 1;
    }
  } else {
    plataforma::identidad("Orvana.Cuadrix");
  }

  try {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  app::LANZADOR = app::recurso("web/index.html");

  if (b.puente) return app::puente(std::cin, protocolo);

  if (!plataforma::iniciar(argc, argv)) {
    std::fprintf(stderr, "No puedo abrir la ventana de Cuadrix: no hay pantalla disponible.\n");
    return 1;
  }
  plataforma::crear_ventana(app::ventana(b.depurar));
  // --probar: the self-test runs on a thread of its own once the loop runs.
  plataforma::ejecutar(b.probar ? std::function<void()>(app::prueba_segura) : nullptr);
  // The self-test thread may still be between its steps when the user closes
  // the window: end here without waiting for it.
  std::fflush(nullptr);
  std::_Exit(0);
}
