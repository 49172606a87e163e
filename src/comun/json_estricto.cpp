/*
 * Reads JSON in layers, each with its own checks. leer_json() gets the bytes from leer_archivo()
 * and hands them to json_de_texto(), which checks the encoding before analizar_json() scans for
 * NUL and depth and lets the library parse. analizar_json() reports by throwing; json_de_texto()
 * turns those exceptions into an empty result and an error text.
 */
#include "comun/json_estricto.h"

#include <fstream>
#include <sstream>

#include "comun/archivo.h"
#include "comun/texto.h"

namespace comun {

bool leer_archivo(const std::string& ruta, std::string& bytes) {
  std::ifstream f(ruta_fs(ruta), std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  // An empty file sets failbit on `s`, not badbit on `f`, so it counts as read and `bytes` becomes
  // empty.
  if (f.bad()) return false;
  bytes = s.str();
  return true;
}

json analizar_json(std::string_view t) {
  // Refusals are the library's own parse errors, so that callers catch them
  // like any other.
  auto rechazo = [](size_t byte, const std::string& por_que) {
    // The library counts bytes from 1, while the callers here pass an index from 0.
    return json::parse_error::create(101, byte + 1, por_que, nullptr);
  };
  if (size_t nul = t.find('\0'); nul != std::string_view::npos) throw rechazo(nul, "lleva un byte nulo (NUL)");
  // Depth of lists and objects outside texts; brackets inside texts (with
  // their escapes) do not count.
  int nivel = 0;
  bool en_texto = false, escapado = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (en_texto) {
      if (escapado) escapado = false;
      else if (c == '\\') escapado = true;
      else if (c == '"') en_texto = false;
    } else if (c == '"') {
      en_texto = true;
    } else if (c == '[' || c == '{') {
      // The 256th open level passes and the 257th is refused, before the library builds any value.
      if (++nivel > PROFUNDIDAD_JSON)
        throw rechazo(i, "anida listas u objetos a más de " + std::to_string(PROFUNDIDAD_JSON) + " niveles");
    } else if (c == ']' || c == '}') {
      // A stray closing bracket can take this below 0; json::parse then refuses the text.
      --nivel;
    }
  }
  return json::parse(t);
}

std::optional<json> json_de_texto(const std::string& bytes, std::string& error) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    error = "empieza con una marca de orden de bytes (BOM)";
    return std::nullopt;
  }
  if (!utf8_valido(bytes)) {
    error = "no es texto UTF-8 válido";
    return std::nullopt;
  }
  try {
    return analizar_json(bytes);
  } catch (const json::exception& e) {
    error = std::string("JSON inválido: ") + e.what();
    return std::nullopt;
  }
}

std::optional<json> leer_json(const std::string& ruta, std::string& error, bool objeto) {
  std::string bytes;
  if (!leer_archivo(ruta, bytes)) {
    error = "no se puede leer el archivo";
    return std::nullopt;
  }
  auto v = json_de_texto(bytes, error);
  if (v && objeto && !v->is_object()) {
    error = "no es un objeto JSON";
    return std::nullopt;
  }
  return v;
}

}  // namespace comun
