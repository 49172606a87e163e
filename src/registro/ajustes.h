// The settings file ajustes.json in the home folder and the theme preference it
// holds. The file is read afresh at every use; only guardar_tema writes it.
//
//   ajustes()             the settings as an object; {} on any failure
//   guardar_ajustes(d)    writes `d` whole (two-space indent, non-ASCII as itself,
//                         LF, no final line end); false when it cannot
//   tema()                the stored preference, always one of TEMAS
//   guardar_tema(valor)   {ok, tema, error}
#pragma once
#include <array>
#include <string>

#include "comun/json.h"

namespace registro {

inline const std::array<std::string, 3> TEMAS = {"sistema", "claro", "oscuro"};

std::string _ruta_ajustes();
json ajustes();
bool guardar_ajustes(const json& d);
std::string tema();
json guardar_tema(const json& valor);

}  // namespace registro
