/*
 * Handles templates with pending writes when the program ends, in two passes that each hold the
 * registry lock throughout. The first retries the normal save and reports what failed; the second
 * asks pendientes() again, so it copies only what is still unsaved.
 */
#include "puente/cierre.h"

#include <exception>

#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/sin_guardar.h"

namespace app {

namespace {

// Falls back to the id when the template is not catalogued or its name is absent, empty or not
// text. Callers hold the lock while the entry pointer is in use.
std::string nombre_de(const std::string& pid) {
  const registro::Entrada* e = registro::PLANTILLAS.buscar(pid);
  if (e) {
    const json* n = comun::miembro(*e->man, "nombre");
    if (n && n->is_string() && !n->get_ref<const std::string&>().empty()) return n->get<std::string>();
  }
  return pid;
}

}  // namespace

std::vector<std::string> ultima_escritura() {
  registro::Candado c(registro::cerrojo());
  std::vector<std::string> sin_guardar;
  for (const auto& pid : registro::pendientes()) {
    std::string nombre = nombre_de(pid), motivo;
    // Caught per template, so one failure does not stop the remaining saves.
    try {
      json g = registro::guardar_ahora(pid);
      // A reply without "ok" counts as a failure.
      if (g.value("ok", false)) continue;
      motivo = g.value("msg", "");
    } catch (const std::exception& x) {
      motivo = x.what();
    }
    sin_guardar.push_back(motivo.empty() ? nombre : nombre + " (" + motivo + ")");
  }
  return sin_guardar;
}

std::vector<std::string> copias_sin_guardar() {
  registro::Candado c(registro::cerrojo());
  std::vector<std::string> lineas;
  for (const auto& pid : registro::pendientes()) {
    try {
      lineas.push_back("Los cambios sin guardar de " + nombre_de(pid) + " quedaron en " +
                       registro::guardar_sin_guardar(pid) + ".");
    } catch (const std::exception& x) {
      lineas.push_back("Los cambios sin guardar de " + nombre_de(pid) + " se perdieron: " + x.what());
    }
  }
  return lineas;
}

}  // namespace app
