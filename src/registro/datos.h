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
//   reiniciar(pid)                  keeps a dated backup (none when the workbook still holds
//                                   only what the last start over wrote), then starts over
//                                   from sample data; snapshot
//   soltar(pid)                     writes a loaded state (or, when it cannot, an unsaved
//                                   copy) and forgets it (after an install)
//
// The store remembers each workbook's identity (comun/sistema.h: inode, size,
// modification and change times) as of its last read or write and looks again
// before every operation and every write. A workbook changed by another
// program is read again when the state holds nothing unsaved; when it does
// (the last write failed), the other version is kept beside the workbook as
// "<name> (cambios de fuera AAAA-MM-DD HH.MM).xlsx", the state is written, and
// the save status names the copy. A version another program puts in place
// while the workbook is being written is swapped out whole and kept the same
// way (libro::Sitio). A deleted workbook is written again from memory. A
// changed workbook that cannot be read fails the call and is not touched. The
// first write of a day keeps the workbook of another day in Respaldos
// (respaldos.h).
//
// A good write's save status says "guardado", or the writer's own message
// when it had to change something to write; a version kept beside is added
// to it ("Guardado; la versión ... quedó en <path>", or "<writer's message>
// Además, la versión ... quedó en <path>").
//
// Failures throw std::runtime_error with the text the page receives:
// "plantilla desconocida: %s", "hoja desconocida: %s", and the others of each
// function. A failed workbook write is no failure: it is in `guardado`.
// Every function holds the registry lock for its whole run.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "comun/json.h"
#include "libro/libro.h"
#include "registro/catalogo.h"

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
// manifest. When the write fails (a save blocked by a spreadsheet), the state
// goes to an unsaved copy first (sin_guardar.h), whose full path is answered;
// when even that fails, the state is kept. "" when written or not loaded.
std::string soltar(const std::string& pid);

// The entry of a loaded template: the catalogue's, or, when the catalogue no
// longer has it, the one its state was last loaded or written with. Throws
// "plantilla desconocida: %s" when neither exists.
Entrada _entrada_cargada(const std::string& pid);

// For tests: the function that writes workbooks (libro::escribir by default;
// an empty one restores it).
using Escritor =
    std::function<std::pair<bool, std::string>(const json&, const json&, const std::string&, libro::Sitio*)>;
void _fijar_escritor(Escritor f);

// The key column of sheet `hoja`: its `clave` when not absent, null or empty,
// else the first column's `k`. Throws "hoja desconocida: %s".
std::string _clave_de(const std::string& pid, const std::string& hoja);

}  // namespace registro
