// Installing templates from .zip packages, never losing an installed workbook.
//
//   instalar(ruta_zip, confirmar)              installs every template of the package,
//                                              rescans; {ok, puestas, avisos} or {ok:false, error}
//   instalar_desde_base64(nombre, datos, c)    the same for a dropped file's content
//                                              (plain Base64 or a data URL)
//
// A package that would replace installed templates is installed only when
// `confirmar` agrees (asked once, before anything is written, with no registry
// lock held); otherwise the reply is {ok:false, cancelado:true}.
//
// A package past the bounds of paquete.h (entries, total size, compression
// ratio) is refused whole before anything is written.
//
// The registry lock is taken only for what needs the registry: the catalogue
// (what the package replaces), and, per template, the last step, which writes
// the template's loaded state and drops it (registro::soltar), sets its
// workbooks aside, puts the workbook and the manifest in place and rescans.
// Its other files are extracted before that, without the lock and without
// touching any name the data store uses beside a workbook (the workbook, its
// ".tmp", its lock file, the copies it keeps beside it), so that a save of the
// same template may run meanwhile. The manifest comes last: until then the
// template is the installed one, with its own manifest and workbook.
//
// An installed template's workbook is never replaced by a package entry: it is
// set aside in Respaldos/<id>/ first (apartar.h), so that a start after a kill
// finds it. When the package's manifest names another workbook, the user's
// workbook is carried to that name; a file already there is kept aside in
// Respaldos/<id>/, and the template's record in `puestas` names it as `aparte`.
// Lock files are never extracted, at any depth; a template whose manifest the
// scan would refuse, or a second template of the package with an id already
// installed from it, is skipped with a warning.
//
// Failures after the package was opened (a damaged entry, a file that cannot be
// written, a manifest that is JSON but no object) throw std::runtime_error whose
// text says where the user's workbook is.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "comun/json.h"

namespace instalador {

inline const char* const MANIFIESTO = "plantilla.json";

// An installed template that a package would replace: its id and the name its
// card shows.
struct Reemplazo {
  std::string id, nombre;
};

// Asked before a package replaces installed templates (never empty); true to go on.
using Confirmar = std::function<bool(const std::vector<Reemplazo>&)>;

// Installs every template of the package at `ruta_zip` (a text; anything else
// counts as absent) into the templates folder, keeping each installed workbook,
// then rescans the catalogue. Replies {ok:true, puestas:[{id, nombre,
// actualizada[, aparte]}], avisos:[...]}; {ok:false, error} for a missing file,
// a file that is no zip, a zip without templates, a zip past the bounds, or
// when every template was skipped; {ok:false, cancelado:true} when `confirmar`
// said no. Without `confirmar` nothing is asked. One install runs at a time.
json instalar(const json& ruta_zip, const Confirmar& confirmar = nullptr);

// Decodes `datos` (Base64, or a data URL whose payload is Base64) into the
// temporary file _ruta_soltado(nombre), installs it with instalar() and removes
// it whatever happens. Undecodable content replies {ok:false, error:"No pude
// leer el archivo (...)."} and writes nothing.
json instalar_desde_base64(const json& nombre, const json& datos, const Confirmar& confirmar = nullptr);

// Where dropped content is written: "cuadrix_" + the last component of `nombre`
// (after the last / or \ and a drive; "plantilla.zip" when there is none),
// always directly in the system's temporary folder.
std::string _ruta_soltado(const json& nombre);

}  // namespace instalador
