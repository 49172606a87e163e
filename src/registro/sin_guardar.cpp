#include "registro/sin_guardar.h"

#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "comun/archivo.h"
#include "comun/fallo.h"
#include "comun/fechas.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
#include "comun/texto.h"
#include "libro/libro.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/respaldos.h"

namespace registro {

namespace {

json DADOS = json::array();  // the notes given in this run
std::string DADOS_EN;        // the home folder they belong to

std::string ruta_de_notas() { return comun::unir(comun::unir(base(), "Respaldos"), ".sin-guardar.json"); }

std::string hora_local(const char* formato) { return comun::hora_local(std::time(nullptr), formato); }

json leer_notas() {
  std::string error;
  auto j = comun::leer_json(ruta_de_notas(), error);
  if (!j || !j->is_array()) return json::array();
  json r = json::array();
  for (auto& n : *j)
    if (n.is_object() && n.contains("ruta") && n["ruta"].is_string()) r.push_back(n);
  return r;
}

// Written whole beside the record, flushed, then renamed over it.
bool escribir_notas(const json& notas) {
  std::string ruta = ruta_de_notas(), tmp = ruta + ".tmp";
  std::string texto = notas.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  int fd = comun::abrir(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) &&
            comun::sincronizar(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && comun::renombrar(tmp, ruta) == 0;
  if (!ok) comun::quitar(tmp);
  comun::sincronizar_carpeta(comun::texto_ruta(comun::ruta_fs(ruta).parent_path()));
  return ok;
}

// The manifest for a copy that keeps everything the state holds: each sheet
// gains a column for every key its rows hold that it does not name (a column
// an install renamed, a field a view keeps), and the state's sheets that it
// does not name follow. The copy is for the user to read; nothing reads it back.
json manifiesto_entero(const json& man, const json& st) {
  const json* hojas = comun::miembro(st, "hojas");
  if (!man.contains("hojas") || !man["hojas"].is_array() || !hojas || !hojas->is_object()) return man;
  auto claves_de = [](const json& filas, std::set<std::string>& vistas, json& cols) {
    for (const auto& f : filas)
      if (f.is_object())
        for (auto it = f.begin(); it != f.end(); ++it)
          if (vistas.insert(it.key()).second) cols.push_back({{"k", it.key()}});
  };
  json m = man;
  std::set<std::string> nombradas;
  for (auto& h : m["hojas"]) {
    const json* nombre = comun::miembro(h, "nombre");
    if (!nombre || !nombre->is_string()) continue;
    nombradas.insert(nombre->get<std::string>());
    auto filas = hojas->find(nombre->get<std::string>());
    if (filas == hojas->end() || !filas->is_array() || !h["cols"].is_array()) continue;
    std::set<std::string> vistas;
    for (const auto& c : h["cols"])
      if (const json* k = comun::miembro(c, "k")) vistas.insert(comun::texto(*k));
    claves_de(*filas, vistas, h["cols"]);
  }
  for (auto it = hojas->begin(); it != hojas->end(); ++it) {
    if (nombradas.count(it.key()) || !it->is_array()) continue;
    std::set<std::string> vistas;
    json cols = json::array();
    claves_de(*it, vistas, cols);
    if (!cols.empty()) m["hojas"].push_back({{"nombre", it.key()}, {"cols", cols}});
  }
  return m;
}

// Writes the copy; with the manifest as it is when the whole state cannot be
// written as a workbook (a sheet name a workbook cannot have).
std::pair<bool, std::string> escribir_copia(const json& man, const json& st, const std::string& ruta) {
  try {
    return libro::escribir(manifiesto_entero(man, st), st, ruta);
  } catch (const std::exception&) {
    return libro::escribir(man, st, ruta);
  }
}

}  // namespace

std::string guardar_sin_guardar(const std::string& pid) {
  Candado c(cerrojo());
  if (!ESTADOS.count(pid)) throw comun::Fallo("La plantilla " + pid + " no está cargada: no hay cambios que copiar.");
  Entrada e = _entrada_cargada(pid);
  std::filesystem::path libro = comun::ruta_fs(e.xlsx);
  const std::string tronco = comun::texto_ruta(libro.stem()) + " (sin guardar " + hora_local("%Y-%m-%d %H.%M.%S") + ")";
  // In the backup folder; when that cannot be made or written, beside the
  // workbook: the changes must land somewhere.
  std::string destino, fallos;
  for (int intento = 0; intento < 2 && destino.empty(); ++intento) {
    std::string ruta;
    try {
      std::string carpeta = intento == 0 ? carpeta_respaldos(pid) : comun::texto_ruta(libro.parent_path());
      ruta = nombre_libre(carpeta, tronco, comun::texto_ruta(libro.extension()));
      auto [ok, msg] = escribir_copia(*e.man, ESTADOS.at(pid), ruta);
      if (ok)
        destino = ruta;
      else
        fallos += (fallos.empty() ? "" : "; ") + ruta + ": " + msg;
    } catch (const std::exception& x) {
      fallos += (fallos.empty() ? "" : "; ") + (ruta.empty() ? std::string() : ruta + ": ") + x.what();
    }
  }
  if (destino.empty()) throw comun::Fallo("No pude guardar la copia de los cambios sin guardar (" + fallos + ").");

  std::string nombre = pid;
  if (const json* n = comun::miembro(*e.man, "nombre"); n && n->is_string() && !n->get_ref<const std::string&>().empty())
    nombre = n->get<std::string>();
  json notas = leer_notas();
  notas.push_back({{"id", pid}, {"nombre", nombre}, {"ruta", destino}, {"fecha", hora_local("%Y-%m-%d %H:%M")}});
  escribir_notas(notas);
  return destino;
}

json avisos_sin_guardar() {
  Candado c(cerrojo());
  if (DADOS_EN != base()) {
    DADOS = json::array();
    DADOS_EN = base();
  }
  std::string ruta = ruta_de_notas();
  if (comun::estado(ruta).existe) {
    for (auto& n : leer_notas()) DADOS.push_back(std::move(n));
    comun::quitar(ruta);
    comun::sincronizar_carpeta(comun::texto_ruta(comun::ruta_fs(ruta).parent_path()));
  }
  return DADOS;
}

}  // namespace registro
