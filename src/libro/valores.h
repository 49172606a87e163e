// Number reading shared by the reader of values and the dashboard.
//
//   decimal_de_texto(s)   a finite decimal written in the usual notation
//                         (optional sign, digits with an optional point,
//                         optional exponent, white space around allowed);
//                         nothing for any other text
//   es_tipo(t)            whether `t` is one of the five column types
//   fechas_desde(v, hoy)  _fechas with "today" given as an ISO date
#pragma once
#include <optional>
#include <string>

#include "comun/json.h"

namespace libro {

std::optional<double> decimal_de_texto(const std::string& s);
bool es_tipo(const std::string& t);
json fechas_desde(const json& v, const std::string& hoy);

}  // namespace libro
