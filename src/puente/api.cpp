/*
 * Turns a page's call, a JSON array, into one run of a program operation and wraps the outcome as
 * JSON. atender finds the name in a single table of argument counts and lambdas, pads the
 * arguments and runs the matching member, which hands the work to the registry, the installer or
 * the app functions. Members that call registry functions directly hold the registry lock across
 * those calls; several others only delegate and take no lock here. Who may call what is not
 * decided here: atender_pagina applies permitida before it reaches atender.
 */
#include "puente/api.h"

#include <exception>
#include <functional>
#include <stdexcept>

#include "servicios/escritorio.h"
#include "servicios/exportar.h"
#include "puente/navegacion.h"
#include "plataforma/plataforma.h"
#include "servicios/tasa.h"
#include "comun/fallo.h"
#include "comun/fechas.h"
#include "comun/texto.h"
#include "instalador/instalar.h"
#include "instalador/ubicacion.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/pestanas.h"
#include "registro/sin_guardar.h"

namespace app {

namespace {

using Cerrojo = registro::Candado;
// The mutex is recursive, so a thread that already holds it in one of the members below can lock
// it again further down without blocking itself.
std::recursive_mutex& cerrojo() { return registro::cerrojo(); }

// Uses the same text conversion as permitida, so the id whose access was checked is the id the
// registry is asked for.
std::string id_de(const json& pid) { return comun::texto(pid); }

// One operation as the bridge dispatches it: how many arguments it requires and
// takes, and how to run it with the arguments given (missing ones are null).
struct Operacion {
  // Points at a string literal in the table, so it stays valid for the whole run.
  const char* nombre;
  // Both counts leave out the operation's name. The lambda may index x up to maximo - 1, so a
  // lambda that reads a further argument needs a higher maximo here.
  size_t minimo, maximo;
  std::function<json(API&, const json&)> correr;
};

// Built on the first call and shared afterwards; the language makes that initialisation safe
// across threads. A new operation needs its row here to be callable by name, and the row order is
// the order operaciones() reports.
const std::vector<Operacion>& tabla() {
  static const std::vector<Operacion> t = {
      {"hoy", 0, 0, [](API& a, const json&) { return a.hoy(); }},
      {"plantillas", 0, 0, [](API& a, const json&) { return a.plantillas(); }},
      {"tema", 0, 0, [](API& a, const json&) { return a.tema(); }},
      {"guardar_tema", 1, 1, [](API& a, const json& x) { return a.guardar_tema(x[0]); }},
      {"instalar_elegir", 0, 0, [](API& a, const json&) { return a.instalar_elegir(); }},
      {"instalar_soltado", 2, 2, [](API& a, const json& x) { return a.instalar_soltado(x[0], x[1]); }},
      {"abrir", 1, 1, [](API& a, const json& x) { return a.abrir(x[0]); }},
      {"cerrar_pestana", 1, 2, [](API& a, const json& x) { return a.cerrar_pestana(x[0], x[1]); }},
      {"cerrar", 0, 0, [](API& a, const json&) { return a.cerrar(); }},
      {"volver", 0, 0, [](API& a, const json&) { return a.volver(); }},
      {"abrir_carpeta_plantillas", 0, 0, [](API& a, const json&) { return a.abrir_carpeta_plantillas(); }},
      {"estado", 1, 1, [](API& a, const json& x) { return a.estado(x[0]); }},
      {"guardar_config", 3, 3, [](API& a, const json& x) { return a.guardar_config(x[0], x[1], x[2]); }},
      {"fila_guardar", 3, 3, [](API& a, const json& x) { return a.fila_guardar(x[0], x[1], x[2]); }},
      {"fila_borrar", 3, 3, [](API& a, const json& x) { return a.fila_borrar(x[0], x[1], x[2]); }},
      {"guardar_ahora", 1, 1, [](API& a, const json& x) { return a.guardar_ahora(x[0]); }},
      {"reiniciar", 1, 1, [](API& a, const json& x) { return a.reiniciar(x[0]); }},
      {"abrir_libro", 1, 1, [](API& a, const json& x) { return a.abrir_libro(x[0]); }},
      {"traer_tasa", 0, 1, [](API& a, const json& x) { return a.traer_tasa(x[0]); }},
      {"exportar_csv", 2, 2, [](API& a, const json& x) { return a.exportar_csv(x[0], x[1]); }},
      {"abrir_carpeta", 0, 0, [](API& a, const json&) { return a.abrir_carpeta(); }},
      {"abrir_url", 1, 1, [](API& a, const json& x) { return a.abrir_url(x[0]); }},
      {"copiar", 1, 1, [](API& a, const json& x) { return a.copiar(x[0]); }},
      {"abrir_respaldos", 0, 0, [](API& a, const json&) { return a.abrir_respaldos(); }},
  };
  return t;
}

// Used in the argument-count failure text: 1 gives "1 argumento", while 0 and 2 give "0
// argumentos" and "2 argumentos".
std::string argumentos(size_t n) { return n == 1 ? "1 argumento" : std::to_string(n) + " argumentos"; }

}  // namespace

json API::hoy() { return comun::hoy(); }

json API::plantillas() {
  Cerrojo c(cerrojo());
  // Scanning comes first, and under the same lock as the reads below, so the list, the open tabs
  // and the notices all describe one state of the registry.
  registro::escanear();
  json r = json::object();
  r["lista"] = registro::lista();
  r["abiertas"] = registro::abiertas();
  r["carpeta"] = registro::carpeta_plantillas();
  r["tema"] = registro::tema();
  r["ubicacion"] = instalador::aviso_ubicacion();
  r["sin_guardar"] = registro::avisos_sin_guardar();
  return r;
}

json API::tema() {
  Cerrojo c(cerrojo());
  return {{"tema", registro::tema()}};
}

json API::guardar_tema(const json& valor) {
  Cerrojo c(cerrojo());
  return registro::guardar_tema(valor);
}

namespace {

// Asks the user before a package replaces installed templates: their views
// and manifests become the package's (a view reaches its template's data, so
// this is the user's choice), their data stays.
bool confirmar_reemplazo(const std::vector<instalador::Reemplazo>& r) {
  // Joins the quoted names as a Spanish list. With three, i = 0 adds no separator, i = 1 adds ", "
  // and i = 2, the last, adds " y ", giving «A», «B» y «C»; with two, the second is already the
  // last, giving «A» y «B».
  std::string nombres;
  for (size_t i = 0; i < r.size(); ++i)
    nombres += (i == 0 ? "" : i + 1 == r.size() ? " y " : ", ") + ("«" + r[i].nombre + "»");
  const bool una = r.size() == 1;
  std::string texto =
      una ? "Este paquete reemplaza la plantilla instalada " + nombres +
                ".\n\nSu vista pasa a ser la del paquete, y podrá leer y cambiar los datos de la plantilla. "
                "Tus datos se conservan.\n\nReemplázala solo si confías en quien te dio el paquete."
          : "Este paquete reemplaza las plantillas instaladas " + nombres +
                ".\n\nSus vistas pasan a ser las del paquete, y podrán leer y cambiar los datos de esas plantillas. "
                "Tus datos se conservan.\n\nReemplázalas solo si confías en quien te dio el paquete.";
  // True only when the user picks the first button; the installer receives this function as a
  // callback and calls it when it needs the answer.
  return plataforma::preguntar("Reemplazar plantilla", texto, "_Reemplazar", "_Cancelar");
}

}  // namespace

json API::instalar_elegir() {
  // The dialogs wait for the user without holding the registry.
  plataforma::Eleccion e = plataforma::elegir_archivo(
      "Instalar una plantilla",
      {{"Plantilla de Cuadrix (*.zip)", {"*.zip", "*.ZIP", "*.Zip"}}, {"Todos los archivos (*.*)", {"*"}}});
  // Tested before the empty selection, so that a dialog that failed without returning a path is
  // reported with its error and not as a cancellation.
  if (!e.error.empty()) return {{"ok", false}, {"error", e.error}};
  if (e.rutas.empty()) return {{"ok", false}, {"cancelado", true}};
  return instalador::instalar(e.rutas.front(), confirmar_reemplazo);
}

// The installer takes the registry lock only for its own short steps.
json API::instalar_soltado(const json& nombre, const json& datos) {
  return instalador::instalar_desde_base64(nombre, datos, confirmar_reemplazo);
}

// The app:: prefix is required here and in the similar members below: inside the class a bare
// abrir(pid) would find this member first and call itself without end.
json API::abrir(const json& pid) { return app::abrir(pid); }
json API::cerrar_pestana(const json& pid, const json& actual) { return app::cerrar_pestana(pid, actual); }
json API::cerrar() { return app::cerrar(); }
json API::volver() { return app::volver(); }
json API::abrir_carpeta_plantillas() { return app::abrir_carpeta_plantillas(); }

json API::estado(const json& pid) {
  Cerrojo c(cerrojo());
  return registro::estado(id_de(pid));
}

json API::guardar_config(const json& pid, const json& clave, const json& valor) {
  Cerrojo c(cerrojo());
  return registro::guardar_config(id_de(pid), clave, valor);
}

json API::fila_guardar(const json& pid, const json& hoja, const json& fila) {
  Cerrojo c(cerrojo());
  return registro::fila_guardar(id_de(pid), hoja, fila);
}

json API::fila_borrar(const json& pid, const json& hoja, const json& valor) {
  Cerrojo c(cerrojo());
  return registro::fila_borrar(id_de(pid), hoja, valor);
}

json API::guardar_ahora(const json& pid) {
  Cerrojo c(cerrojo());
  return registro::guardar_ahora(id_de(pid));
}

json API::reiniciar(const json& pid) {
  Cerrojo c(cerrojo());
  return registro::reiniciar(id_de(pid));
}

json API::abrir_libro(const json& pid) { return app::abrir_libro(pid); }

// The request itself runs without the registry lock (tasa.h takes it to store
// the rate), so a slow service holds no other operation back.
json API::traer_tasa(const json& pid) { return app::traer_tasa(pid); }

// The lock spans the whole export, so no other operation that takes it can change the rows midway.
json API::exportar_csv(const json& pid, const json& hoja) {
  Cerrojo c(cerrojo());
  return app::exportar_csv(pid, hoja);
}

json API::abrir_carpeta() { return app::abrir_carpeta(); }
json API::abrir_url(const json& url) { return app::abrir_url(url); }
json API::copiar(const json& texto) { return app::copiar(texto); }
json API::abrir_respaldos() { return app::abrir_respaldos(); }

// Replies have two shapes, {"r": ...} and {"x": ...}. An operation that returns {ok: false} still
// travels under "r"; "x" is kept for calls that threw.
json API::atender(const json& llamada) {
  try {
    // The order of the tests matters: llamada[0] may be read only once the value is known to be a
    // non-empty array.
    if (!llamada.is_array() || llamada.empty() || !llamada[0].is_string())
      throw std::runtime_error("Una llamada es una lista que empieza por el nombre de la operación.");
    // A reference into llamada, not a copy; it stays valid because llamada outlives the call and
    // is not modified.
    const std::string& op = llamada[0].get_ref<const std::string&>();
    for (const auto& o : tabla()) {
      if (op != o.nombre) continue;
      size_t n = llamada.size() - 1;
      // For example, ["cerrar_pestana"] has n = 0 against a range of 1 to 2 and fails with
      // "cerrar_pestana recibe de 1 a 2 argumentos, no 0."
      if (n < o.minimo || n > o.maximo) {
        std::string espera = o.minimo == o.maximo ? argumentos(o.minimo)
                                                  : "de " + std::to_string(o.minimo) + " a " + argumentos(o.maximo);
        throw std::runtime_error(op + " recibe " + espera + ", no " + std::to_string(n) + ".");
      }
      json x = json::array();
      // Pads to maximo with nulls because the lambdas index x without checking, and reading past
      // the end of a const JSON array is undefined. ["cerrar_pestana", "a"] becomes x = ["a",
      // null], and ["traer_tasa"] becomes [null].
      for (size_t i = 1; i <= o.maximo; ++i) x.push_back(i < llamada.size() ? llamada[i] : json(nullptr));
      return {{"r", o.correr(*this, x)}};
    }
    // Reached only when no row matched, since a matching row either returns or throws inside the
    // loop.
    throw comun::Fallo("Operación desconocida: " + op);
  } catch (const std::exception& e) {
    return {{"x", comun::mensaje_de(e)}};
  } catch (...) {
    // Catches thrown values that do not derive from std::exception, so that they too become a
    // reply and do not escape into the front end.
    return {{"x", "fallo desconocido"}};
  }
}

// Derived from the dispatch table, so the published names cannot drift from those atender accepts.
// The reference stays valid for the rest of the run.
const std::vector<std::string>& API::operaciones() {
  static const std::vector<std::string> nombres = [] {
    std::vector<std::string> n;
    for (const auto& o : tabla()) n.push_back(o.nombre);
    return n;
  }();
  return nombres;
}

}  // namespace app
