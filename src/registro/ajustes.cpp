#include "registro/ajustes.h"

#include <algorithm>
#include <cstdio>

#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace registro {

std::string _ruta_ajustes() { return comun::unir(base(), "ajustes.json"); }

json ajustes() {
  Candado c(cerrojo());
  std::string error;
  auto d = comun::leer_json(_ruta_ajustes(), error, true);
  return d ? *d : json::object();
}

bool guardar_ajustes(const json& d) {
  Candado c(cerrojo());
  std::string texto;
  try {
    texto = d.dump(2, ' ', false);
  } catch (const json::exception&) {
    return false;
  }
  std::FILE* f = std::fopen(_ruta_ajustes().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(texto.data(), 1, texto.size(), f) == texto.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

std::string tema() {
  json d = ajustes();
  const json* t = comun::miembro(d, "tema");
  if (t && t->is_string() &&
      std::find(TEMAS.begin(), TEMAS.end(), t->get<std::string>()) != TEMAS.end())
    return t->get<std::string>();
  return "sistema";
}

json guardar_tema(const json& valor) {
  Candado c(cerrojo());
  json r;
  if (!valor.is_string() ||
      std::find(TEMAS.begin(), TEMAS.end(), valor.get<std::string>()) == TEMAS.end()) {
    r["ok"] = false;
    r["tema"] = tema();
    r["error"] = "Tema desconocido: " + comun::texto(valor);
    return r;
  }
  json d = ajustes();
  d["tema"] = valor;
  bool ok = guardar_ajustes(d);
  r["ok"] = ok;
  r["tema"] = valor;
  r["error"] = ok ? std::string() : "No pude escribir la preferencia en " + _ruta_ajustes();
  return r;
}

}  // namespace registro
