// How the window tests hear from their pages. A template's view reports into
// its own template's configuration (guardar_config of "informe_<name>" with a
// JSON text): read from the workbook while the window runs, or through
// `cuadrix --puente` once it has ended. The program's own page (the launcher)
// has no template: it reports through abrir_url, which the desktop receives
// without a question.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "app_prueba.h"
#include "libro/libro.h"

namespace prueba {

// The reports "informe_<name>" among the configuration values `config`, by name.
inline json informes_de(const json& config) {
  json r = json::object();
  if (!config.is_object()) return r;
  for (const auto& [k, v] : config.items()) {
    if (k.rfind("informe_", 0) != 0 || !v.is_string()) continue;
    json d = json::parse(v.get<std::string>(), nullptr, false);
    if (!d.is_discarded()) r[k.substr(8)] = d;
  }
  return r;
}

// The reports in template `id`'s workbook as it is now (none while it does not
// exist or cannot be read). Plantillas/<id>/ with datos.xlsx.
inline json informes_del_libro(const App& app, const std::string& id) {
  fs::path carpeta = app.dir / ("Plantillas/" + id);
  std::error_code ec;
  if (!fs::exists(carpeta / "datos.xlsx", ec)) return json::object();
  try {
    json man = json::parse(leer(carpeta / "plantilla.json"));
    return informes_de(libro::leer(man, carpeta / "datos.xlsx")["config"]);
  } catch (const std::exception&) {
    return json::object();
  }
}

// The reports of template `id` as `cuadrix --puente` reads them, after the
// window has ended.
inline json informes_por_puente(const App& app, const std::string& id) {
  auto r = puente(app, {json({"estado", id}).dump()});
  if (r.size() != 1 || !r[0].contains("r")) return json::object();
  return informes_de(r[0]["r"]["config"]);
}

// The launcher's reports, abrir_url of "https://informe.invalid/<name>?<JSON>",
// by name, from what the fake desktop received; every other address it got
// under "otros".
inline json informes_del_escritorio(const App& app) {
  json r = {{"otros", json::array()}};
  const std::string pre = "https://informe.invalid/";
  for (const auto& l : lineas(app.abiertos())) {
    auto q = l.find('?');
    if (l.rfind(pre, 0) != 0 || q == std::string::npos) {
      r["otros"].push_back(l);
      continue;
    }
    // A line the fake desktop is still writing does not parse yet: skipped.
    json dato = json::parse(decodificar(l.substr(q + 1)), nullptr, false);
    if (!dato.is_discarded()) r[l.substr(pre.size(), q - pre.size())] = dato;
  }
  return r;
}

}  // namespace prueba
