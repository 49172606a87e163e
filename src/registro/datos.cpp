#include "registro/datos.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "comun/fallo.h"
#include "comun/texto.h"
#include "libro/libro.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace registro {

std::map<std::string, json> ESTADOS;
std::map<std::string, json> ULTIMO;

namespace {

const Entrada& _man(const std::string& pid) {
  const Entrada* e = PLANTILLAS.buscar(pid);
  if (!e) throw comun::Fallo("plantilla desconocida: " + pid);
  return *e;
}

json estatus(bool ok, const std::string& msg) {
  json s;
  s["ok"] = ok;
  s["msg"] = msg;
  return s;
}

json instantanea(const std::string& pid) {
  const Entrada& e = _man(pid);
  const json& st = ESTADOS.at(pid);
  json r;
  r["id"] = pid;
  r["man"] = *e.man;
  r["config"] = st.contains("config") ? st["config"] : json::object();
  r["hojas"] = st.contains("hojas") ? st["hojas"] : json::object();
  auto u = ULTIMO.find(pid);
  r["ruta"] = e.xlsx;
  r["guardado"] = u != ULTIMO.end() ? u->second : estatus(true, "");
  return r;
}

// The row list of sheet `hoja` in the live state, created empty when missing.
json& filas_de(json& st, const std::string& hoja) {
  json& hojas = st["hojas"];
  if (!hojas.is_object()) hojas = json::object();
  json& filas = hojas[hoja];
  if (!filas.is_array()) filas = json::array();
  return filas;
}

// A missing id: absent, null, false, the empty text or the number zero.
bool id_ausente(const json* v) { return sin_valor(v); }

// The whole number a stored id stands for, for numbering a new row.
long long numero_de_id(const json* v) {
  if (id_ausente(v)) return 0;
  if (v->is_boolean()) return 1;
  if (v->is_number_integer() || v->is_number_unsigned()) {
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX))
      throw std::runtime_error("No puedo numerar la fila: el id " + comun::texto(*v) + " es demasiado grande.");
    return v->get<long long>();
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (!(d > -9.2e18 && d < 9.2e18))
      throw std::runtime_error("No puedo numerar la fila: el id " + comun::texto(*v) + " es demasiado grande.");
    return static_cast<long long>(d);  // cut toward zero
  }
  if (v->is_string()) {
    std::string t = comun::recortar(v->get<std::string>());
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    bool digitos = i < t.size();
    for (size_t j = i; j < t.size(); ++j)
      if (t[j] < '0' || t[j] > '9') digitos = false;
    if (digitos) {
      errno = 0;
      long long n = std::strtoll(t.c_str(), nullptr, 10);
      if (errno == 0) return n;
    }
  }
  throw comun::Fallo("No puedo numerar la fila: el id \"" + comun::texto(*v) +
                           "\" de otra fila no es un numero entero.");
}

}  // namespace

json& cargar(const std::string& pid) {
  Candado c(cerrojo());
  const Entrada& e = _man(pid);
  auto it = ESTADOS.find(pid);
  if (it != ESTADOS.end()) return it->second;
  json st = libro::leer(*e.man, e.xlsx);
  json& vivo = ESTADOS[pid] = std::move(st);
  ULTIMO[pid] = estatus(true, "");
  std::error_code ec;
  if (!std::filesystem::exists(e.xlsx, ec)) guardar(pid);
  return vivo;
}

bool guardar(const std::string& pid) {
  Candado c(cerrojo());
  const Entrada& e = _man(pid);
  auto [ok, msg] = libro::escribir(*e.man, ESTADOS.at(pid), e.xlsx);
  ULTIMO[pid] = estatus(ok, msg);
  return ok;
}

json estado(const std::string& pid) {
  Candado c(cerrojo());
  cargar(pid);
  return instantanea(pid);
}

std::string _clave_de(const std::string& pid, const std::string& hoja) {
  Candado c(cerrojo());
  const json& man = *_man(pid).man;
  const json* hojas = comun::miembro(man, "hojas");
  if (hojas && hojas->is_array()) {
    for (const auto& h : *hojas) {
      const json* nombre = comun::miembro(h, "nombre");
      if (!nombre || !nombre->is_string() || nombre->get_ref<const std::string&>() != hoja) continue;
      const json* clave = comun::miembro(h, "clave");
      if (clave && !clave->is_null() && !(clave->is_string() && clave->get_ref<const std::string&>().empty()))
        return comun::texto(*clave);
      const json* cols = comun::miembro(h, "cols");
      if (!cols || !cols->is_array() || cols->empty() || !comun::miembro((*cols)[0], "k"))
        throw std::runtime_error("La hoja " + hoja + " del manifiesto no tiene columnas.");
      return comun::texto((*cols)[0]["k"]);
    }
  }
  throw std::runtime_error("hoja desconocida: " + hoja);
}

json guardar_config(const std::string& pid, const json& clave, const json& valor) {
  Candado c(cerrojo());
  std::string texto = comun::texto(valor);
  json& st = cargar(pid);
  if (!st["config"].is_object()) st["config"] = json::object();
  st["config"][comun::texto(clave)] = texto;
  guardar(pid);
  return instantanea(pid);
}

json fila_guardar(const std::string& pid, const json& hoja_v, const json& fila) {
  Candado c(cerrojo());
  json& st = cargar(pid);
  std::string hoja = comun::texto(hoja_v);
  std::string k = _clave_de(pid, hoja);
  if (!fila.is_object()) throw std::runtime_error("La fila que llego no es un objeto.");
  json nueva = fila;
  json& filas = filas_de(st, hoja);

  if (k == "id" && id_ausente(comun::miembro(nueva, "id"))) {
    long long mayor = 0;
    bool hay = false;
    for (const auto& f : filas) {
      long long n = numero_de_id(comun::miembro(f, "id"));
      mayor = hay ? std::max(mayor, n) : n;
      hay = true;
    }
    if (hay && mayor == LLONG_MAX) throw std::runtime_error("No puedo numerar la fila: no caben mas ids.");
    nueva["id"] = hay ? mayor + 1 : 1;
  }

  comun::Clave buscada = comun::clave(comun::miembro(nueva, k));
  bool puesta = false;
  for (auto& f : filas) {
    if (comun::clave(comun::miembro(f, k)) != buscada) continue;
    if (!f.is_object()) f = json::object();
    for (auto it = nueva.begin(); it != nueva.end(); ++it) f[it.key()] = it.value();
    puesta = true;
    break;
  }
  if (!puesta) filas.push_back(std::move(nueva));
  guardar(pid);
  return instantanea(pid);
}

json fila_borrar(const std::string& pid, const json& hoja_v, const json& valor) {
  Candado c(cerrojo());
  json& st = cargar(pid);
  std::string hoja = comun::texto(hoja_v);
  std::string k = _clave_de(pid, hoja);
  comun::Clave borrar = comun::clave(valor);
  json& filas = filas_de(st, hoja);
  json quedan = json::array();
  for (auto& f : filas)
    if (comun::clave(comun::miembro(f, k)) != borrar) quedan.push_back(std::move(f));
  filas = std::move(quedan);
  guardar(pid);
  return instantanea(pid);
}

json guardar_ahora(const std::string& pid) {
  Candado c(cerrojo());
  _man(pid);
  if (!ESTADOS.count(pid))
    throw comun::Fallo("La plantilla " + pid + " no esta cargada: no hay nada que guardar.");
  guardar(pid);
  return ULTIMO.at(pid);
}

json reiniciar(const std::string& pid) {
  Candado c(cerrojo());
  const Entrada& e = _man(pid);
  json st = libro::semilla(*e.man);
  ESTADOS[pid] = std::move(st);
  if (!ULTIMO.count(pid)) ULTIMO[pid] = estatus(true, "");
  guardar(pid);
  return instantanea(pid);
}

}  // namespace registro
