// CSV export for spreadsheets set to Spanish conventions, and the output folder.
//
//   carpeta_salida()            <base>/Exportado, created when missing
//   exportar_csv(pid, hoja)     {ok, ruta} or {ok:false, error}; throws for an unknown
//                               template, an unwritable file or an unreadable number
#pragma once
#include <string>

#include "comun/json.h"

namespace app {

std::string carpeta_salida();
json exportar_csv(const json& pid, const json& hoja);

}  // namespace app
