// The workbook store: turns a template's .xlsx workbook and its manifest into a
// template state, and a template state and a manifest into a whole new workbook.
// It keeps no state between calls.
//
// A template state is a JSON object {"config": {key: value}, "hojas": {sheet name:
// [row, ...]}}, a row being an object from column key to value; both maps keep
// the order in which keys were added.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comun/json.h"
#include "comun/sistema.h"

namespace libro {

// Reads the workbook at `ruta` into a template state, typed by column type; the
// sample data only when no file exists there (a workbook without data rows
// reads as empty sheets, its Config kept). Throws
// std::runtime_error (Spanish text) when the workbook exists but cannot be read,
// or when the manifest lacks a key the read needs.
//
// `ajenas`, when given, receives the names of the workbook's sheets that
// escribir() does not write (a sheet renamed or added in a spreadsheet
// program): the next whole write would leave them out.
json leer(const json& man, const std::string& ruta, std::vector<std::string>* ajenas = nullptr);

// The sample data of a manifest, date placeholders replaced. Throws when the
// manifest lacks `hojas` or a sheet's `nombre`.
json semilla(const json& man);

// `v` with its date placeholders ({hoy}, {hoy+N}, {hoy-N}) replaced by ISO dates;
// any value that is not a text comes back unchanged.
json _fechas(const json& v);

// `v` typed for a column of type `tipo`: a decimal for bs/usd/num, an integer for
// entero, trimmed text otherwise. `v` may be nullptr (no value).
json _valor(const json* v, const std::string& tipo);
double _num(const json* v);
std::string _txt(const json* v);

// How escribir puts the new workbook in place, for a caller that knows which
// file it means to replace. Another program may put its own version there
// while the workbook is written (a sync tool's write and rename): the new file
// is swapped in in one step, and what it swapped out is kept whole when it is
// not the file the caller expected. Where the filesystem cannot swap (vfat,
// exFAT, NFS), the file in place is looked at right before a plain rename and
// copied when it is not the one expected.
struct Sitio {
  // The file the write may replace: the workbook as the caller last read or
  // wrote it (`existe` false: none).
  comun::Identidad esperado;
  // The full path, in folder `carpeta` (the workbook's, links resolved), under
  // which a file found in the workbook's place that is not `esperado` is kept;
  // nothing may be named so yet. Given that file's identity.
  std::function<std::string(const std::string& carpeta, const comun::Identidad&)> nombre_ajeno;
  // Filled by escribir when it wrote: where such a file was kept ("" when the
  // file replaced was the one expected), and the identity of the new workbook
  // in place (one that matches no file when another program replaced it again
  // at once).
  std::string apartado;
  comun::Identidad puesto;
};

// Writes the whole workbook of state `e` at `ruta` (through `ruta`.tmp and one
// atomic rename) and answers (ok, message): (true, "guardado"); (true, a
// sentence naming the cells) when texts longer than a cell of Excel holds had
// to be cut; or (false, the reason) when the file could not be written. Throws,
// touching no file, when the manifest cannot be built into a workbook (sheet
// names Excel refuses among them). Without `sitio` the new workbook replaces
// whatever is at `ruta`.
std::pair<bool, std::string> escribir(const json& man, const json& e, const std::string& ruta, Sitio* sitio = nullptr);

// The message of a write refused because the workbook is held open or cannot be
// replaced.
inline const char* const MSG_ABIERTO = "El Excel esta abierto. Cierralo y vuelvo a guardar solo.";

}  // namespace libro
