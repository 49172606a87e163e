// Numbers as the desk services read and write them, the same under any locale
// (the window sets the user's locale, whose decimal mark may be a comma).
//
//   _leer_decimal(s)    a text written with a decimal point ("36.5", " -3 ", "1e3")
//                       as a finite number; nothing for anything else ("12,5", "", "inf",
//                       or beyond the range of a double)
//   _numero(v)          a value as a number: absent, null, false and empty text are 0,
//                       true is 1, a text is read with a decimal point; nothing when
//                       it does not read
//   _fijo(d, n)         fixed-point text with exactly n decimals and a point, rounded
//                       to nearest from the exact binary value, ties to even
//                       (0.125 -> "0.12", 2.675 -> "2.67")
#pragma once
#include <optional>
#include <string>

#include "comun/json.h"

namespace app {

std::optional<double> _leer_decimal(const std::string& s);
std::optional<double> _numero(const json* v);
std::string _fijo(double d, int decimales);

}  // namespace app
