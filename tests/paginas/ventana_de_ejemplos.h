// The real window on a home folder of its own holding the example templates,
// in the dark theme, for the page tests and the page benchmark. CX_VENTANA
// ("980x620") changes the window's size. CX_FRENTE=navegador shows the pages
// in Debian's Chromium through the browser front end instead of the GTK
// window: a `chromium` of the test's own, first on PATH, which the program
// finds and starts as a user's run does, with all its flags and its debugging
// pipe; it adds what root needs (--no-sandbox) and the window's size, and
// starts Debian's headful on the test's X server.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/arranque.h"
#include "plataforma/navegador/frente_navegador.h"
#include "plataforma/plataforma.h"
#include "carpeta_prueba.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace prueba {

inline const char* const CHROMIUM = "/usr/bin/chromium";

// Whether this run shows the pages in the browser (CX_FRENTE=navegador).
inline bool en_navegador() {
  const char* f = std::getenv("CX_FRENTE");
  return f && std::string(f) == "navegador";
}

// The file where the wrapper notes the browser's process id (the script
// execs the browser, so its own pid is the browser's).
inline std::filesystem::path pid_del_navegador(const Carpeta& casa) { return casa.ruta / "navegador.pid"; }

// Writes the `chromium` the program finds first on PATH: Debian's, with the
// program's own arguments, what root needs, and the window at `ancho` x `alto`
// (the last --window-size counts). Its output goes to chromium.txt in the
// home folder.
inline void preparar_navegador(const Carpeta& casa, int ancho, int alto) {
  namespace fs = std::filesystem;
  auto comillas = [](const std::string& t) {
    std::string r = "'";
    for (char c : t) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
  };
  fs::create_directories(casa.ruta / "bin");
  fs::path guion = casa.ruta / "bin/chromium";
  escribir(guion.string(), "#!/bin/sh\necho $$ > " + comillas(pid_del_navegador(casa).string()) + "\nexec " +
                               comillas(CHROMIUM) + " --no-sandbox --disable-gpu --disable-dev-shm-usage \"$@\" " +
                               "--window-size=" + std::to_string(ancho) + "," + std::to_string(alto) + " >> " +
                               comillas((casa.ruta / "chromium.txt").string()) + " 2>&1\n");
  fs::permissions(guion, fs::perms::owner_all);
  const char* antes = std::getenv("PATH");
  setenv("PATH", ((casa.ruta / "bin").string() + ":" + (antes ? antes : "/usr/bin:/bin")).c_str(), 1);
  unsetenv("CUADRIX_NAVEGADOR");
}

// Copies the example templates into `casa`, makes it the home folder and
// creates the window. False (with a line on stderr) when there is no display
// or, in the browser, no Chromium.
inline bool ventana_de_ejemplos(const Carpeta& casa, int& argc, char**& argv) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(CX_FUENTE) / "plantillas", casa.ruta / "Plantillas", fs::copy_options::recursive);
  registro::fijar_base(casa.str());
  registro::guardar_tema("oscuro");
  const bool navegador = en_navegador();
  int ancho = 1420, alto = 940;
  if (const char* t = std::getenv("CX_VENTANA")) std::sscanf(t, "%dx%d", &ancho, &alto);
  if (navegador) {
    if (access(CHROMIUM, X_OK) != 0 || !std::getenv("DISPLAY")) {
      std::fprintf(stderr, "Hace falta %s y una pantalla (DISPLAY): corre esto bajo xvfb-run.\n", CHROMIUM);
      return false;
    }
    preparar_navegador(casa, ancho, alto);
    // The browser's cache and the entry page stay in the home folder too.
    setenv("XDG_CACHE_HOME", (casa.ruta / ".cache").c_str(), 1);
    plataforma::usar(plataforma::frente_navegador());
  }
  if (!plataforma::iniciar(argc, argv)) {
    std::fprintf(stderr, "Hace falta una pantalla (DISPLAY): corre esto bajo xvfb-run.\n");
    return false;
  }
  {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  }
  plataforma::Ventana v = app::ventana(false, navegador);
  v.ancho = ancho;
  v.alto = alto;
  plataforma::crear_ventana(v);
  return true;
}

}  // namespace prueba
