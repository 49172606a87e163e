// Reading a template's workbook into its state (leer) and its sample data
// (semilla).
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <vector>

#include "comun/archivo.h"
#include "comun/texto.h"
#include "libro/libro.h"
#include "libro/manifiesto.h"
#include "libro/panel.h"
#include "libro/xlsx.h"

namespace libro {

// Data sheets and Config keep their band in rows 1 and 2 and their header in
// row 3; entries start at row 4.
static constexpr long PRIMERA_FILA = 4;

json semilla(const json& man) {
  auto hojas = man::hojas(man, false);
  auto entradas = man::config(man);
  const json* ej = comun::miembro(man, "ejemplo");
  json cfg = json::object();
  for (auto& c : entradas) cfg[c.clave] = *c.defecto;
  if (const json* ec = ej ? comun::miembro(*ej, "config") : nullptr; ec && ec->is_object())
    for (auto& [k, v] : ec->items()) cfg[k] = v;
  for (auto& [k, v] : cfg.items()) v = _fechas(v);

  const json* eh = ej ? comun::miembro(*ej, "hojas") : nullptr;
  json hs = json::object();
  for (auto& h : hojas) {
    json lista = json::array();
    const json* filas = eh ? comun::miembro(*eh, h.nombre) : nullptr;
    if (filas && filas->is_array()) {
      for (const json& f : *filas) {
        if (!f.is_object()) continue;  // a row is an object of column keys
        json fila = json::object();
        for (auto& [k, v] : f.items()) fila[k] = _fechas(v);
        lista.push_back(std::move(fila));
      }
    }
    hs[h.nombre] = std::move(lista);
  }
  return json{{"config", std::move(cfg)}, {"hojas", std::move(hs)}};
}

json leer(const json& man, const std::string& ruta, std::vector<std::string>* ajenas) {
  auto hojas = man::hojas(man, true);
  auto entradas = man::config(man);
  if (ajenas) ajenas->clear();
  std::error_code ec;
  if (!std::filesystem::exists(comun::ruta_fs(ruta), ec) && !ec) return semilla(man);

  xlsx::Libro libro = xlsx::abrir(ruta);
  if (ajenas) {
    for (const auto& [nombre, parte] : libro.hojas) {
      bool nuestra = nombre == "Config" || (nombre == "Panel" && hay_panel(man));
      for (const auto& h : hojas) nuestra = nuestra || h.nombre == nombre;
      if (!nuestra) ajenas->push_back(nombre);
    }
  }
  json cfg = json::object();
  if (xlsx::tiene_hoja(libro, "Config")) {
    for (auto& f : xlsx::filas(libro, "Config", PRIMERA_FILA, 2)) {
      std::string k = f.celdas.empty() ? "" : _txt(&f.celdas[0]);
      if (k.empty()) continue;
      cfg[k] = f.celdas.size() > 1 ? _txt(&f.celdas[1]) : "";
    }
  }
  for (auto& c : entradas)
    if (!cfg.contains(c.clave)) cfg[c.clave] = *c.defecto;

  // A workbook that holds no data row reads as empty sheets: a user who
  // deleted every example row keeps a clean workbook and their Config.
  json hs = json::object();
  for (auto& h : hojas) {
    json lista = json::array();
    auto& filas = lista.get_ref<json::array_t&>();
    std::vector<long> numeros;  // each kept row's number, to put rows listed out of order in place
    bool ordenadas = true;
    const int n = static_cast<int>(h.cols.size());
    xlsx::recorrer_filas(libro, h.nombre, PRIMERA_FILA, n, [&](const xlsx::Fila& f) {
      // Only a text can be blank; numbers, logical values and dates never are.
      bool vacia = true;
      for (const json& c : f.celdas)
        if (!c.is_null() && (!c.is_string() || !comun::recortar(c.get_ref<const std::string&>()).empty())) {
          vacia = false;
          break;
        }
      if (vacia) return;
      if (!numeros.empty() && f.numero <= numeros.back()) ordenadas = false;
      numeros.push_back(f.numero);
      json fila = json::object();
      comun::reservar(fila, h.cols.size());
      for (int i = 0; i < n; ++i) {
        const json* c = static_cast<size_t>(i) < f.celdas.size() ? &f.celdas[i] : nullptr;
        fila[h.cols[i].k] = _valor(c, h.cols[i].tipo);
      }
      filas.push_back(std::move(fila));
    });
    if (!ordenadas) {
      // Top to bottom; rows that share a number keep the sheet's order.
      std::vector<size_t> orden(filas.size());
      std::iota(orden.begin(), orden.end(), size_t{0});
      std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t b) { return numeros[a] < numeros[b]; });
      json::array_t puestas;
      puestas.reserve(filas.size());
      for (size_t i : orden) puestas.push_back(std::move(filas[i]));
      filas = std::move(puestas);
    }
    hs[h.nombre] = std::move(lista);
  }
  return json{{"config", std::move(cfg)}, {"hojas", std::move(hs)}};
}

}  // namespace libro
