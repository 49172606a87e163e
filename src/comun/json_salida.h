// Writing a JSON value's text straight to a stdio stream.
//
//   escribir_json(v, salida)   the compact text of v, byte for byte what
//                              v.dump(-1, ' ', false, error_handler_t::replace)
//                              gives (invalid UTF-8 replaced by U+FFFD), written
//                              in pieces of 64 KiB as it is made: a large reply
//                              never exists whole in memory. Does not flush.
#pragma once
#include <cstdio>

#include "comun/json.h"

namespace comun {

void escribir_json(const json& v, std::FILE* salida);

}  // namespace comun
