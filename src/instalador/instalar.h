// Installing templates from .zip packages, never losing an installed workbook.
//
//   instalar(ruta_zip)                       installs every template of the package,
//                                            rescans; {ok, puestas, avisos} or {ok:false, error}
//   instalar_desde_base64(nombre, datos)     the same for a dropped file's content
//                                            (plain Base64 or a data URL)
//
// An installed template's workbooks (the one its manifest names and the one the
// package's manifest names) are never replaced by a package entry; they are set
// aside in Respaldos/<id>/ first (apartar.h), so that a start after a kill
// finds them. Lock-file entries are never extracted; a template whose manifest
// the scan would refuse, or a second template of the package with an id
// already installed from it, is skipped with a warning.
//
// Failures after the package was opened (a damaged entry, a file that cannot be
// written, a manifest that is JSON but no object) throw std::runtime_error whose
// text says where the user's workbook is.
#pragma once
#include <string>

#include "comun/json.h"

namespace instalador {

inline const char* const MANIFIESTO = "plantilla.json";

// Installs every template of the package at `ruta_zip` (a text; anything else
// counts as absent) into the templates folder, keeping each installed workbook,
// then rescans the catalogue. Replies {ok:true, puestas:[{id, nombre,
// actualizada}], avisos:[...]}, or {ok:false, error} for a missing file, a file
// that is no zip, a zip without templates, or when every template was skipped.
json instalar(const json& ruta_zip);

// Decodes `datos` (Base64, or a data URL whose payload is Base64) into the
// temporary file _ruta_soltado(nombre), installs it with instalar() and removes
// it whatever happens. Undecodable content replies {ok:false, error:"No pude
// leer el archivo (...)."} and writes nothing.
json instalar_desde_base64(const json& nombre, const json& datos);

// Where dropped content is written: "cuadrix_" + the last component of `nombre`
// (after the last / or \ and a drive; "plantilla.zip" when there is none),
// always directly in the system's temporary folder.
std::string _ruta_soltado(const json& nombre);

}  // namespace instalador
