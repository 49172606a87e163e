// What Excel refuses in a manifest, found before any workbook is written:
// escribir() checks the sheet names before it touches a file, and the
// catalogue's scan checks the Panel's formulas of every manifest (a template
// whose dashboard Excel would refuse is reported there, naming where).
//
//   fallo_de_nombres(nombres)   why a list of data sheet names cannot be the
//                               workbook's sheets ("" when they can): each 1 to
//                               31 UTF-16 units, none of : \ / ? * [ ], no
//                               apostrophe at either end, no character that
//                               XML cannot hold (a sheet name has no escaped
//                               form), well-formed UTF-8, distinct without
//                               regard to case and neither Config nor Panel
//   fallo_de_panel(man)         why the Panel's formulas would not load in
//                               Excel ("" when they would): a formula longer
//                               than 8,192 characters, or one holding a text
//                               between double quotes longer than 255; a
//                               manifest that lacks keys is left to the
//                               writer's own checks
#pragma once
#include <string>
#include <vector>

#include "comun/json.h"

namespace libro {

inline constexpr size_t MAX_FORMULA = 8192;       // UTF-16 units of a formula, its "=" included
inline constexpr size_t MAX_TEXTO_FORMULA = 255;  // UTF-16 units of a text between quotes in a formula

std::string fallo_de_nombres(const std::vector<std::string>& nombres);
std::string fallo_de_panel(const json& man);

}  // namespace libro
