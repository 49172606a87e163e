#include "puente/cierre_formulario.h"

#include <exception>

#include "plataforma/plataforma.h"

namespace app {

bool dejar_cerrar() {
  json a_medias;
  try {
    // The page answers at once; a page still loading is waited for, and one
    // that cannot answer holds nothing typed that could be shown again.
    a_medias = plataforma::evaluar(GUION_A_MEDIAS, 10000);
  } catch (const std::exception&) {
    return true;
  }
  if (a_medias != true) return true;
  return plataforma::preguntar("Formulario sin guardar",
                               "Hay un formulario a medias: lo que escribiste todavía no está guardado "
                               "y se pierde si cierras ahora.",
                               "_Cerrar sin guardarlo", "_Volver al formulario");
}

}  // namespace app
