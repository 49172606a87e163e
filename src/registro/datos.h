// Each template's data in memory (its template state) and the outcome of its
// last workbook write; every change rewrites the whole workbook.
//
//   cargar(pid)                     the live state, loaded on first use (writes a first
//                                   workbook when the template has none), and brought in
//                                   line with the workbook on disk on every later use
//   guardar(pid)                    writes the workbook from the state; true when written
//   pendientes()                    ids of loaded templates whose last write failed
//   estado(pid)                     state snapshot {id, man, config, hojas, ruta, guardado}
//   guardar_config(pid, clave, v)   stores the text form of v; snapshot
//   fila_guardar(pid, hoja, fila)   saves a row by its key column (automatic ids); snapshot
//   fila_borrar(pid, hoja, valor)   deletes every row whose key matches; snapshot
//   guardar_ahora(pid)              writes again; the save status {ok, msg}
//   reiniciar(pid)                  keeps a dated backup, then starts over from sample
//                                   data; snapshot
//   soltar(pid)                     writes a loaded state and forgets it (after an install)
//
// The store remembers each workbook's identity (size, modification time,
// inode) as of its last read or write and looks again before every operation
// and every write. A workbook changed by another program is read again when
// the state holds nothing unsaved; when it does (the last write failed), the
// other version is kept beside the workbook as "<name> (cambios de fuera
// AAAA-MM-DD HH.MM).xlsx", the state is written, and the save status names the
// copy. A deleted workbook is written again from memory. A changed workbook
// that cannot be read fails the call and is not touched. The first write of a
// day keeps the earlier day's workbook in Respaldos (respaldos.h).
//
// Failures throw std::runtime_error with the text the page receives:
// "plantilla desconocida: %s", "hoja desconocida: %s", and the others of each
// function. A failed workbook write is no failure: it is in `guardado`.
// Every function holds the registry lock for its whole run.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "comun/json.h"

namespace registro {

extern std::map<std::string, json> ESTADOS;  // template id -> template state
extern std::map<std::string, json> ULTIMO;   // template id -> {ok, msg}

json& cargar(const std::string& pid);
bool guardar(const std::string& pid);
std::vector<std::string> pendientes();
json estado(const std::string& pid);
json guardar_config(const std::string& pid, const json& clave, const json& valor);
json fila_guardar(const std::string& pid, const json& hoja, const json& fila);
json fila_borrar(const std::string& pid, const json& hoja, const json& valor);
json guardar_ahora(const std::string& pid);
json reiniciar(const std::string& pid);

// After an install replaced a template's files: writes its loaded state and
// drops it, so that the next call reads the workbook again with the new
// manifest. A state whose write fails is kept. Nothing when not loaded.
void soltar(const std::string& pid);

// The key column of sheet `hoja`: its `clave` when not absent, null or empty,
// else the first column's `k`. Throws "hoja desconocida: %s".
std::string _clave_de(const std::string& pid, const std::string& hoja);

}  // namespace registro
