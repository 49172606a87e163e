// The real window on a home folder of its own holding the example templates,
// in the dark theme, for the page tests and the page benchmark. CX_VENTANA
// ("980x620") changes the window's size.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/arranque.h"
#include "plataforma/plataforma.h"
#include "carpeta_prueba.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace prueba {

// Copies the example templates into `casa`, makes it the home folder and
// creates the window. False (with a line on stderr) when there is no display.
inline bool ventana_de_ejemplos(const Carpeta& casa, int& argc, char**& argv) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(CX_FUENTE) / "plantillas", casa.ruta / "Plantillas", fs::copy_options::recursive);
  registro::fijar_base(casa.str());
  registro::guardar_tema("oscuro");
  if (!plataforma::iniciar(argc, argv)) {
    std::fprintf(stderr, "Hace falta una pantalla (DISPLAY): corre esto bajo xvfb-run.\n");
    return false;
  }
  {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  }
  plataforma::Ventana v = app::ventana(false);
  if (const char* t = std::getenv("CX_VENTANA")) std::sscanf(t, "%dx%d", &v.ancho, &v.alto);
  plataforma::crear_ventana(v);
  return true;
}

}  // namespace prueba
