// The skin that the stored theme preference comes to now, and the window's
// first background colour.
//
//   piel_actual()       "claro" or "oscuro"; the desktop is asked only for "sistema"
//   windows_en_claro()  true when the desktop's colour scheme is light (plataforma_tema.cpp)
//   color_ventana()     "#F7F8FC" for claro, "#0A0A11" for oscuro
#pragma once
#include <string>

namespace app {

bool windows_en_claro();
std::string piel_actual();
std::string color_ventana();

}  // namespace app
