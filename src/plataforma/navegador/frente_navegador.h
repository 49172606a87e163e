// The browser front end: the program's pages served on 127.0.0.1 (servidor.h)
// and shown by the system's Chromium-family browser in app mode.
//
//   frente_navegador()   its table of the window functions, for plataforma::usar
#pragma once
#include "plataforma/plataforma.h"

namespace plataforma {

// The browser front end's table (plataforma.h says what each function does;
// ventana_navegador.cpp what a browser window does differently).
const Frente& frente_navegador();

}  // namespace plataforma
