// Whether the program runs from a temporary folder (started from inside a zip,
// or from a download cache), and the notice the launcher shows then.
//
//   _en_temporal(ruta, temporal, actual)  pure test over Windows-form or POSIX paths
//   aviso_ubicacion()                     {temporal, carpeta, texto} for the home folder
#pragma once
#include <string>

#include "comun/json.h"

namespace instalador {

// The notice's text. Windows empties its temporary folders itself and is named
// as the one that will; elsewhere it is the system that may.
#ifdef _WIN32
inline const char* const AVISO_TEMPORAL =
    "Estás abriendo Cuadrix desde una carpeta temporal, casi seguro desde dentro del ZIP. "
    "Todo lo que guardes aquí lo borrará Windows. Cierra esto, descomprime la carpeta en "
    "Documentos y abre el programa desde allí.";
#else
inline const char* const AVISO_TEMPORAL =
    "Estás abriendo Cuadrix desde una carpeta temporal, casi seguro desde dentro del ZIP. "
    "Todo lo que guardes aquí lo puede borrar el sistema. Cierra esto, descomprime la carpeta en "
    "Documentos y abre el programa desde allí.";
#endif

// True when `ruta` lies in the temporary folder `temporal` (a plain prefix test on
// the comparable forms) or holds one of the markers of temporary locations.
// Relative paths are made absolute against `actual`.
bool _en_temporal(const std::string& ruta, const std::string& temporal, const std::string& actual);

// The same against the system's temporary folder (comun::carpeta_temporal:
// TMPDIR or /tmp, on Windows GetTempPathW's) and the current folder.
bool _en_temporal(const std::string& ruta);

json aviso_ubicacion();

}  // namespace instalador
