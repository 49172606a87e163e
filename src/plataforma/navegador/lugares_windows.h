// Where things are on this Windows machine, for the browser front end (the
// rules over them are pure functions in direcciones.h):
//
//   lugares_windows()   the browsers' App Paths entries and the program folders
//   datos_locales()     %LOCALAPPDATA% (the user's local application data)
#pragma once
#include <string>

#include "plataforma/navegador/direcciones.h"

namespace navegador {

// Reads the App Paths entries of msedge.exe and chrome.exe (current user,
// then machine) and the folders of the program files and the local
// application data. Missing ones are "".
LugaresWindows lugares_windows();

// The user's local application data folder (FOLDERID_LocalAppData, else
// %LOCALAPPDATA%); "" when neither is known.
std::string datos_locales();

}  // namespace navegador
