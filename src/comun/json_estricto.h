// Strict reading of JSON: every JSON text the program reads (bridge lines,
// page answers, manifests, settings, the rate service) goes through
// `analizar_json`, which refuses what the JSON library would take wrongly or
// cannot take safely:
//   - nesting deeper than PROFUNDIDAD_JSON levels (deep values overflow the
//     stack of the library's recursive copy, compare and dump);
//   - a NUL byte anywhere (the library's reader stops at the first NUL and
//     would ignore whatever follows it).
// Files are stricter still: UTF-8 only, and one that begins with a byte-order
// mark is unreadable (the JSON library would skip one silently).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "comun/json.h"

namespace comun {

// Deepest nesting of lists and objects accepted: far beyond any real template,
// call or answer, far below what the stack holds.
constexpr int PROFUNDIDAD_JSON = 256;

// Parses one JSON text; throws json::parse_error on a NUL byte, on nesting past
// PROFUNDIDAD_JSON (both with a Spanish reason), and on invalid JSON.
json analizar_json(std::string_view texto);

// Parses `bytes` strictly. On failure returns nothing and puts a short Spanish
// description of the fault in `error`.
std::optional<json> json_de_texto(const std::string& bytes, std::string& error);

// Reads and parses the file at `ruta` strictly. With `objeto` true, a top level
// that is not an object is a failure too.
std::optional<json> leer_json(const std::string& ruta, std::string& error, bool objeto = false);

// Whole contents of a file; false when it cannot be read.
bool leer_archivo(const std::string& ruta, std::string& bytes);

}  // namespace comun
