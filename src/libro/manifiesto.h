// What the workbook store reads from a template's manifest, with the readers'
// rules: a default is applied where a key is read and never filled into the
// manifest; a missing required key throws std::runtime_error (Spanish text),
// so only the operations of that template fail.
//
//   hojas(man, cols)   the data sheets: `nombre`, and with `cols` true also the
//                      columns (`k`, `tipo`, `w`, `editable`, `titulo`)
//   config(man)        the configuration entries: key, default, help text
//   verdadero(v)       whether a value counts as true (false, 0, "", null,
//                      empty lists and objects do not)
#pragma once
#include <string>
#include <vector>

#include "comun/json.h"

namespace libro::man {

struct Columna {
  std::string k;
  std::string tipo;  // "texto" when absent
  const json* w = nullptr;  // the width as given; only the writer reads it
  bool editable = true;
  std::string titulo;  // the header cell's text: `titulo` when given, else the key
};

struct Hoja {
  std::string nombre;
  std::vector<Columna> cols;
  const json* def = nullptr;  // the sheet object itself, for its other keys
};

std::vector<Hoja> hojas(const json& man, bool cols);

struct EntradaConfig {
  std::string clave;
  const json* defecto = nullptr;
  const json* ayuda = nullptr;  // nullptr when the entry has only two elements
};

std::vector<EntradaConfig> config(const json& man);

bool verdadero(const json* v);

}  // namespace libro::man
