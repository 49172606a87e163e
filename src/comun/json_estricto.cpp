#include "comun/json_estricto.h"

#include <fstream>
#include <sstream>

#include "comun/texto.h"

namespace comun {

bool leer_archivo(const std::string& ruta, std::string& bytes) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return false;
  bytes = s.str();
  return true;
}

std::optional<json> json_de_texto(const std::string& bytes, std::string& error) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    error = "empieza con una marca de orden de bytes (BOM)";
    return std::nullopt;
  }
  if (!utf8_valido(bytes)) {
    error = "no es texto UTF-8 valido";
    return std::nullopt;
  }
  try {
    return json::parse(bytes);
  } catch (const json::exception& e) {
    error = std::string("JSON invalido: ") + e.what();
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
