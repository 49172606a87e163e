/*
 * Scans the template folders into an in-memory catalogue keyed by id and builds the launcher's
 * cards from it. escanear rebuilds the catalogue from the manifests on disk; buscar and lista read
 * what the last scan left, so a folder added later stays unseen until the next one. The registry
 * lock guards the catalogue, while the resolved view paths have a mutex of their own, so that
 * vistas_reales need not wait for a scan in progress.
 */
#include "registro/catalogo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "comun/archivo.h"
#include "comun/casa.h"
#include "comun/errores.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/texto.h"
#include "libro/comprobar.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace registro {

Catalogo PLANTILLAS;

namespace {
std::mutex M_VISTAS;
std::vector<std::string> VISTAS_REALES;  // under M_VISTAS

std::string& base_fijada() {
  static std::string b;
  return b;
}
}  // namespace

// Recursive because locked functions call one another: escanear holds it while carpeta_plantillas
// calls base, which locks again, and a plain mutex would deadlock there. As a local static it is
// built on first use, whatever order globals are initialised in.
std::recursive_mutex& cerrojo() {
  static std::recursive_mutex m;
  return m;
}

// Takes no lock itself. The pointer leads into the catalogue, which escanear clears, so the caller
// holds the registry lock while using it and copies whatever must outlast a rescan.
const Entrada* Catalogo::buscar(const std::string& id) const {
  auto it = por_id.find(id);
  return it == por_id.end() ? nullptr : &it->second;
}

void fijar_base(const std::string& carpeta) {
  Candado c(cerrojo());
  base_fijada() = carpeta;
}

// A folder set with fijar_base wins, and then nothing is created or seeded here. Otherwise a
// failure to seed is only printed, and the path is returned all the same.
std::string base() {
  Candado c(cerrojo());
  if (!base_fijada().empty()) return base_fijada();
  comun::Carpetas cs = comun::carpetas();
  if (!cs.semilla.empty()) {
    // The user's data folder: made on first use, its Plantillas/ seeded once.
    std::error_code ec;
    fs::create_directories(comun::ruta_fs(cs.casa), ec);
    std::string error;
    if (!comun::sembrar(cs.semilla, comun::unir(cs.casa, "Plantillas"), error))
      std::fprintf(stderr, "%s\n", error.c_str());
  }
  return cs.casa;
}

std::string carpeta_plantillas() {
  std::string ruta = comun::unir(base(), "Plantillas");
  std::error_code ec;
  if (!fs::is_directory(comun::ruta_fs(ruta), ec)) {
    fs::create_directories(comun::ruta_fs(ruta), ec);
    if (ec || !fs::is_directory(comun::ruta_fs(ruta), ec))
      throw std::runtime_error(ec ? comun::explicar("No pude crear la carpeta de plantillas " + ruta, ec)
                                  : "No pude crear la carpeta de plantillas " + ruta + ": ya hay un archivo con ese nombre donde va la carpeta. Muévelo o cámbiale el nombre y vuelve a intentarlo.");
  }
  return ruta;
}

// Absent, null, false, 0 and "" count as no value; an empty list or object does count as one, so
// callers that want those excluded test for them separately.
bool sin_valor(const json* v) {
  if (!v || v->is_null()) return true;
  if (v->is_boolean()) return !v->get<bool>();
  if (v->is_number()) return v->get<double>() == 0.0;
  if (v->is_string()) return v->get_ref<const std::string&>().empty();
  return false;
}

std::string id_de_manifiesto(const json& man) {
  const json* id = comun::miembro(man, "id");
  return sin_valor(id) ? std::string() : comun::texto(*id);
}

// Returns the reason for refusal, or the panel check's result when the rest passes. An id without
// value is accepted, since escanear then uses the folder's name, but an id of 7 is refused for not
// being text.
std::string fallo_de_manifiesto(const json& man) {
  if (!man.is_object()) return "no es un objeto JSON";
  const json* id = comun::miembro(man, "id");
  if (!sin_valor(id) && !(id->is_string() && comun::nombre_simple(id->get<std::string>())))
    return "el id no es un nombre simple de carpeta";
  for (const char* k : {"xlsx", "vista"}) {
    const json* v = comun::miembro(man, k);
    if (v && !(v->is_string() && comun::ruta_relativa(v->get<std::string>())))
      return std::string("\"") + k + "\" no es una ruta dentro de la carpeta";
  }
  // Panel formulas that Excel would refuse.
  return libro::fallo_de_panel(man);
}

namespace {

std::string texto_de(const json& man, const char* k, const std::string& defecto) {
  const json* v = comun::miembro(man, k);
  return v && v->is_string() ? v->get<std::string>() : defecto;
}

}  // namespace

const Catalogo& escanear() {
  Candado c(cerrojo());
  PLANTILLAS = Catalogo{};
  std::string carpeta = carpeta_plantillas();
  std::vector<std::string> nombres;
  std::error_code ec;
  fs::directory_iterator it(comun::ruta_fs(carpeta), ec);
  if (ec) throw std::runtime_error(comun::explicar("No pude leer la carpeta de plantillas " + carpeta, ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw std::runtime_error(comun::explicar("No pude leer la carpeta de plantillas " + carpeta, ec));
    nombres.push_back(comun::texto_ruta(it->path().filename()));
  }
  std::sort(nombres.begin(), nombres.end());  // bytes of UTF-8 sort by code point

  for (const auto& nombre : nombres) {
    // The name as the folder holds it: on Linux a backslash is one more character.
    std::string dir = comun::unir_nombre(carpeta, nombre);
    std::string ruta_man = comun::unir(dir, "plantilla.json");
    if (!fs::is_directory(comun::ruta_fs(dir), ec) || !fs::exists(comun::ruta_fs(ruta_man), ec)) continue;
    std::string error;
    std::optional<json> man;
    // Its name becomes the id, the card, the file URI: it must be text.
    if (!comun::utf8_valido(nombre))
      error = "el nombre de la carpeta no es texto UTF-8";
    else if ((man = comun::leer_json(ruta_man, error)))
      error = fallo_de_manifiesto(*man);
    if (!man || !error.empty()) {
      std::printf("plantilla ilegible en %s: %s\n", comun::utf8_reparado(nombre).c_str(), error.c_str());
      std::fflush(stdout);
      continue;
    }
    std::string id = id_de_manifiesto(*man);
    if (id.empty()) id = nombre;
    Entrada e;
    e.dir = dir;
    e.xlsx = comun::unir(dir, texto_de(*man, "xlsx", "datos.xlsx"));
    e.vista = comun::unir(dir, texto_de(*man, "vista", "vista.html"));
    // Moved last: the id and both paths above are read from the manifest, which is empty to this
    // function afterwards.
    e.man = std::make_shared<const json>(std::move(*man));
    // Two folders may claim one id. If "a" and "b" both say "caja", orden lists "caja" once, at
    // the place "a" gave it, and the entry is that of "b", the later in sorted order. Without this
    // test the card would appear twice.
    if (!PLANTILLAS.por_id.count(id)) PLANTILLAS.orden.push_back(id);
    PLANTILLAS.por_id[id] = std::move(e);
  }
  // Links are resolved before M_VISTAS is taken, so the mutex is held only for the swap and disk
  // access never delays a reader. A view whose path cannot be resolved is left out.
  std::vector<std::string> reales;
  for (const auto& id : PLANTILLAS.orden) {
    fs::path v = fs::weakly_canonical(comun::ruta_fs(PLANTILLAS.por_id.at(id).vista), ec);
    if (!ec) reales.push_back(comun::texto_ruta(v));
  }
  {
    std::lock_guard<std::mutex> l(M_VISTAS);
    VISTAS_REALES = std::move(reales);
  }
  return PLANTILLAS;
}

std::vector<std::string> vistas_reales() {
  std::lock_guard<std::mutex> l(M_VISTAS);
  return VISTAS_REALES;
}

json lista() {
  Candado c(cerrojo());
  json tarjetas = json::array();
  for (const auto& id : PLANTILLAS.orden) {
    const Entrada& e = PLANTILLAS.por_id.at(id);
    const json& m = *e.man;
    // The default stands in only for a missing member; one that is present goes through with
    // whatever type it has. A manifest with neither nombre nor corto shows its id for both.
    auto o = [&](const char* k, json defecto) {
      const json* v = comun::miembro(m, k);
      return v ? *v : defecto;
    };
    json t;
    t["id"] = id;
    t["nombre"] = o("nombre", id);
    t["corto"] = o("corto", t["nombre"]);
    t["categoria"] = o("categoria", "");
    t["descripcion"] = o("descripcion", "");
    t["icono"] = o("icono", "\xF0\x9F\x93\x84");
    t["color"] = o("color", json::array({"#115E59", "#2DD4BF"}));
    t["version"] = o("version", "1.0");
    t["xlsx"] = e.xlsx;
    std::error_code ec;
    t["tiene_datos"] = fs::exists(comun::ruta_fs(e.xlsx), ec);
    tarjetas.push_back(std::move(t));
  }
  // Values are compared as text because a manifest may hold another type there. The order is by
  // bytes, so "Zona" comes before "caja"; cards equal in both category and name keep their scan
  // order.
  std::stable_sort(tarjetas.begin(), tarjetas.end(), [](const json& a, const json& b) {
    std::string ca = comun::texto(a["categoria"]), cb = comun::texto(b["categoria"]);
    if (ca != cb) return ca < cb;
    return comun::texto(a["nombre"]) < comun::texto(b["nombre"]);
  });
  return tarjetas;
}

}  // namespace registro
