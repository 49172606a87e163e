// Whether the program runs from a temporary folder (started from inside a zip,
// or from a download cache), and the notice the launcher shows then.
//
//   _en_temporal(ruta, temporal, actual)  pure test over Windows-form or POSIX paths
//   aviso_ubicacion()                     {temporal, carpeta, texto} for the home folder
#pragma once
#include <string>

#include "comun/json.h"

namespace instalador {

inline const char* const AVISO_TEMPORAL =
    "Estás abriendo Cuadrix desde una carpeta temporal, casi seguro desde dentro del ZIP. "
    "Todo lo que guardes aquí lo puede borrar el sistema. Cierra esto, descomprime la carpeta en "
    "Documentos y abre el programa desde allí.";

// True when `ruta` lies in the temporary folder `temporal` (a plain prefix test on
// the comparable forms) or holds one of the markers of temporary locations.
// Relative paths are made absolute against `actual`.
bool _en_temporal(const std::string& ruta, const std::string& temporal, const std::string& actual);

// The same against the system's temporary folder and the current folder.
bool _en_temporal(const std::string& ruta);

json aviso_ubicacion();

}  // namespace instalador
