// The skin that the stored theme preference comes to now, and the window's
// first background colour.
//
//   piel_actual()       "claro" or "oscuro"; the desktop is asked only for "sistema"
//                       (plataforma::windows_en_claro)
//   color_ventana()     "#F7F8FC" for claro, "#0A0A11" for oscuro
#pragma once
#include <string>

namespace app {

std::string piel_actual();
std::string color_ventana();

}  // namespace app
