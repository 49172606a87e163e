// The GTK 3 / WebKitGTK front end: one window with a WebKit web view.
//
//   frente_gtk()   its table of the window functions, for plataforma::usar
#pragma once
#include "plataforma/plataforma.h"

namespace plataforma {

// The GTK front end's table (plataforma.h says what each function does).
const Frente& frente_gtk();

}  // namespace plataforma
