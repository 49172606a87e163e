/*
 * Pairs tab changes in the registry with the address posted to the window. In abrir the checks
 * come first, then the template's state, its tab and finally the window; cerrar_pestana has to
 * close the tab first, because that reply names the neighbour to show. Both hold the registry lock
 * across these steps, and url_de takes it again underneath when it reads the theme.
 */
#include "puente/navegacion.h"

#include <filesystem>

#include "plataforma/plataforma.h"
#include "puente/vistas.h"
#include "comun/archivo.h"
#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/pestanas.h"

namespace app {

namespace {

bool dado(const json& v) {
  if (registro::sin_valor(&v)) return false;
  if ((v.is_array() || v.is_object()) && v.empty()) return false;
  return true;
}

}  // namespace

json abrir(const json& pid) {
  registro::Candado c(registro::cerrojo());
  std::string id = comun::texto(pid);
  const registro::Entrada* e = registro::PLANTILLAS.buscar(id);
  if (!e) return {{"ok", false}, {"error", "No encuentro la plantilla " + id}};
  std::string vista = e->vista;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(comun::ruta_fs(vista), ec))
    return {{"ok", false}, {"error", "A esa plantilla le falta su vista.html"}};
  // State before tab: if loading throws, no tab has been opened and the window has not moved.
  registro::cargar(id);
  registro::abrir_pestana(id);
  plataforma::cargar(url_de(vista));
  return {{"ok", true}, {"abiertas", registro::abiertas()}};
}

json cerrar_pestana(const json& pid, const json& actual) {
  registro::Candado c(registro::cerrojo());
  std::string id = comun::texto(pid);
  json r = registro::cerrar_pestana(id);
  if (!r.value("ok", false)) return r;
  r["navego"] = false;
  // Closing "b" while "a" is shown leaves the window alone. Closing "b" while "b" is shown moves
  // it to the neighbour, or to the launcher when vecina is no string or its id has left the
  // catalogue.
  if (dado(actual) && comun::texto(actual) == id) {
    const json& vecina = r["vecina"];
    const registro::Entrada* e = vecina.is_string() ? registro::PLANTILLAS.buscar(vecina.get<std::string>()) : nullptr;
    if (e) {
      std::string vista = e->vista;
      registro::cargar(vecina.get<std::string>());
      plataforma::cargar(url_de(vista));
    } else {
      plataforma::cargar(url_lanzador());
    }
    r["navego"] = true;
  }
  return r;
}

json volver() {
  registro::Candado c(registro::cerrojo());
  plataforma::cargar(url_lanzador());
  return {{"ok", true}};
}

json cerrar() {
  plataforma::cerrar_ventana();
  return {{"ok", true}};
}

}  // namespace app
