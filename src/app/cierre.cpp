/*
 * Retries the pending templates under one hold of the registry's lock; a save that fails, by its
 * reply or by a std::exception, is noted and the loop goes on.
 */
#include "app/cierre.h"

#include <exception>

#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

namespace app {

std::vector<std::string> ultima_escritura() {
  registro::Candado c(registro::cerrojo());
  std::vector<std::string> sin_guardar;
  for (const auto& pid : registro::pendientes()) {
    // The id stands in when the catalogue lacks the template or its `nombre` is missing, empty or
    // not a string.
    std::string nombre = pid, motivo;
    const registro::Entrada* e = registro::PLANTILLAS.buscar(pid);
    if (e) {
      const json* n = comun::miembro(*e->man, "nombre");
      if (n && n->is_string() && !n->get_ref<const std::string&>().empty()) nombre = n->get<std::string>();
    }
    try {
      json g = registro::guardar_ahora(pid);
      // A reply without `ok` counts as a failure.
      if (g.value("ok", false)) continue;
      motivo = g.value("msg", "");
    } catch (const std::exception& x) {
      motivo = x.what();
    }
    sin_guardar.push_back(motivo.empty() ? nombre : nombre + " (" + motivo + ")");
  }
  return sin_guardar;
}

}  // namespace app
