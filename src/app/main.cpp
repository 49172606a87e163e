// Start-up: the program's identity, the scan of the templates folder, and the
// one window with the page bridge, whose event loop runs until it closes. With
// --puente the same bridge answers on standard input/output instead, without
// a window (puente.h).
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>

#include "app/arranque.h"
#include "puente/cierre.h"
#include "app/instancia.h"
#include "app/memoria.h"
#include "app/salida.h"
#include "plataforma/plataforma.h"
#include "plataforma/navegador/frente_navegador.h"
#include "prueba/prueba.h"
#include "puente/puente.h"
#include "puente/vistas.h"
#include "comun/sistema.h"
#include "instalador/apartar.h"
#include "instalador/ubicacion.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/reintento.h"
#include "registro/respaldos.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "comun/archivo.h"
#include "comun/windows/ancho.h"
#endif

namespace {

// What the end of a run could not write: each template's unsaved copy, told
// on standard error. True when nothing was left.
bool copias_al_final() {
  bool nada = true;
  for (const auto& l : app::copias_sin_guardar()) {
    std::fprintf(stderr, "%s\n", l.c_str());
    nada = false;
  }
  return nada;
}

}  // namespace

int main(int argc, char** argv) {
  app::preparar_memoria();
  app::Banderas b = app::banderas(std::vector<std::string>(argv + 1, argv + argc));
  app::preparar_salida(b.ayuda || b.version);
  if (b.ayuda || b.version) {
    std::fputs((b.ayuda ? app::texto_ayuda() : app::texto_version()).c_str(), stdout);
    return 0;
  }

  std::FILE* protocolo = stdout;
  if (b.puente) {
    // Standard output carries only the protocol: every other line the program
    // prints goes to standard error.
    protocolo = app::salida_del_protocolo();
    if (!protocolo) {
      std::fprintf(stderr, "No pude preparar la salida del puente.\n");
      return 1;
    }
    // Replies are written as they are made (a sheet's snapshot runs to
    // megabytes): in pieces the size of a pipe's buffer.
    static char bufer[1 << 16];
    std::setvbuf(protocolo, bufer, _IOFBF, sizeof bufer);
  } else {
#ifdef _WIN32
    if (!comun::estado(app::recurso("web/index.html")).archivo) {
      // Started from inside the zip: the shell copied the program alone to a
      // temporary folder, without its pages, and would throw away whatever it
      // saved there.
      std::fprintf(stderr, "%s\n", instalador::AVISO_TEMPORAL);
      MessageBoxW(nullptr, comun::ancho(instalador::AVISO_TEMPORAL).c_str(), L"Cuadrix", MB_OK | MB_ICONWARNING);
      return 1;
    }
#endif
    if (b.navegador) plataforma::usar(plataforma::frente_navegador());
    plataforma::identidad("Orvana.Cuadrix");
  }

  // One program per home folder: a second start hands over or is refused
  // before it reads any workbook.
  {
    std::string base;
    {
      registro::Candado c(registro::cerrojo());
      base = registro::base();
    }
    int fin = app::tomar_carpeta(base, !b.puente && !b.probar, [] { plataforma::al_frente(); });
    if (fin >= 0) return fin;
  }

  try {
    registro::Candado c(registro::cerrojo());
    // An install that a crash or kill cut short gets the user's workbook back
    // before the scan reads its template.
    instalador::recuperar_instalaciones();
    registro::limpiar_a_medias();
    registro::escanear();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  app::LANZADOR = app::recurso("web/index.html");

  if (b.puente) {
    // The end of the input, `cerrar`, or a signal that asks the program to end
    // closes the bridge: one last write, its failure told, then the unsaved
    // copies. It runs once; a signal ends the process right after it.
    static std::mutex una_vez;
    auto acabar = [] {
      registro::detener_reintentos();
      bool todo = true;
      for (const auto& t : app::ultima_escritura()) {
        std::fprintf(stderr, "No pude guardar los últimos cambios de %s.\n", t.c_str());
        todo = false;
      }
      return copias_al_final() && todo ? 0 : 1;
    };
    comun::al_pedir_fin([acabar, protocolo](int) {
      una_vez.lock();  // held until the process ends
      int r = acabar();
      // Not fflush(nullptr): the main thread may sit in a read of standard
      // input, holding its stream's lock.
      std::fflush(protocolo);
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(r);
    });
    registro::iniciar_reintentos(nullptr);
    int r = app::puente(std::cin, protocolo);
    una_vez.lock();
    int f = acabar();
    return r != 0 ? r : f;
  }

  if (!plataforma::iniciar(argc, argv)) {
    // The browser front end has said which browser it looked for.
    if (!b.navegador) std::fprintf(stderr, "No puedo abrir la ventana de Cuadrix: no hay pantalla disponible.\n");
    return 1;
  }
  // The toolkit has just set the locale from the desktop. Numbers are written
  // and read with a point in every file and reply, whatever the desktop's
  // language: only the program's texts and dates follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  plataforma::Ventana v = app::ventana(b.depurar, b.navegador);
  if (b.probar) {
    // The self-test closes by itself: it asks nothing, and its last write
    // only reports.
    v.dejar_cerrar = nullptr;
    v.antes_de_cerrar = [] {
      for (const auto& t : app::ultima_escritura())
        std::fprintf(stderr, "No pude guardar los últimos cambios de %s.\n", t.c_str());
      return std::vector<std::string>();
    };
  }
  plataforma::crear_ventana(v);
  // A blocked save that finishes by itself tells the page shown.
  registro::iniciar_reintentos([](const std::string& id, const json& guardado) {
    json detalle = {{"id", id}, {"guardado", guardado}};
    plataforma::lanzar("window.dispatchEvent(new CustomEvent('cuadrix-guardado', {detail: " +
                       detalle.dump(-1, ' ', false, json::error_handler_t::replace) + "}));");
  });
  // --probar: the self-test runs on a thread of its own once the loop runs.
  plataforma::ejecutar(b.probar ? std::function<void()>(app::prueba_segura) : nullptr);
  registro::detener_reintentos();
  // The window closed (its last write done, or given up with "Cerrar sin
  // guardar", or asked to end by a signal): what is still unsaved goes to a copy.
  copias_al_final();
  // The self-test thread may still be between its steps when the user closes
  // the window: end here without waiting for it.
  std::fflush(nullptr);
  std::_Exit(0);
}
