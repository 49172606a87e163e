// Strict reading of JSON files: UTF-8 only, and a file that begins with a
// byte-order mark is unreadable (the JSON library would skip one silently).
#pragma once
#include <optional>
#include <string>

#include "comun/json.h"

namespace comun {

// Parses `bytes` strictly. On failure returns nothing and puts a short Spanish
// description of the fault in `error`.
std::optional<json> json_de_texto(const std::string& bytes, std::string& error);

// Reads and parses the file at `ruta` strictly. With `objeto` true, a top level
// that is not an object is a failure too.
std::optional<json> leer_json(const std::string& ruta, std::string& error, bool objeto = false);

// Whole contents of a file; false when it cannot be read.
bool leer_archivo(const std::string& ruta, std::string& bytes);

}  // namespace comun
