// Changes that never reached a template's workbook when the program ended, or
// when an install dropped a template's state while its save was blocked: kept
// as a whole workbook in the template's backup folder, and noted so that the
// launcher can say where they are.
//
//   guardar_sin_guardar(pid)   writes the loaded state of `pid` to
//                              Respaldos/<folder>/<name> (sin guardar AAAA-MM-DD HH.MM.SS)<ext>
//                              (respaldos.h), or beside the workbook when the backup folder
//                              cannot be used, notes it, and answers the copy's full path
//   avisos_sin_guardar()       the copies noted, for the launcher:
//                              [{id, nombre, ruta, fecha}], oldest first
//
// The copy holds the whole state: beside the manifest's columns, a column for
// every other key the rows hold (a column an install renamed keeps its
// values) and a sheet for every sheet the manifest does not name.
//
// The notes live in <home>/Respaldos/.sin-guardar.json until avisos_sin_guardar()
// has given them once; from then on they are given for the rest of that run
// only. The copies themselves stay until the user removes them.
// Both functions hold the registry lock.
#pragma once
#include <string>

#include "comun/json.h"

namespace registro {

// Throws std::runtime_error (Spanish text) when the template has no loaded
// state, or when the copy cannot be written (nothing is left under its name).
// A note that cannot be written is no failure: the copy is made.
std::string guardar_sin_guardar(const std::string& pid);

json avisos_sin_guardar();

}  // namespace registro
