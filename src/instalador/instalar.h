// Installing templates from .zip packages, never losing an installed workbook.
//
//   instalar(ruta_zip)                       installs every template of the package,
//                                            rescans; {ok, puestas, avisos} or {ok:false, error}
//   instalar_desde_base64(nombre, datos)     the same for a dropped file's content
//                                            (plain Base64 or a data URL)
//
// Failures after the package was opened (a damaged entry, a file that cannot be
// written, a manifest that is JSON but no object) throw std::runtime_error.
#pragma once
#include <string>

#include "comun/json.h"

namespace instalador {

inline const char* const MANIFIESTO = "plantilla.json";

json instalar(const json& ruta_zip);
json instalar_desde_base64(const json& nombre, const json& datos);

}  // namespace instalador
