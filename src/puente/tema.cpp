/*
 * Reduces the stored preference to one of two skins, reading it again at each call so that a
 * change shows at once.
 */
#include "puente/tema.h"

#include "plataforma/plataforma.h"
#include "registro/ajustes.h"

namespace app {

std::string piel_actual() {
  std::string t = registro::tema();
  if (t == "claro") return "claro";
  if (t == "sistema" && plataforma::windows_en_claro()) return "claro";
  return "oscuro";
}

std::string color_ventana() { return piel_actual() == "claro" ? "#F7F8FC" : "#0A0A11"; }

}  // namespace app
