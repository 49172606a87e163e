/*
 * Turns a folder into the canonical text and hash behind its channel name, and refuses a second
 * start.
 */
#include "app/instancia_comun.h"

#include <cstdio>
#include <filesystem>

#include "comun/archivo.h"

namespace app {

int rechazar_segundo(const std::string& base) {
  std::fprintf(stderr,
               "Cuadrix ya está abierto en esta carpeta (%s). Ciérralo antes de abrirlo otra vez: dos copias "
               "a la vez perderían datos.\n",
               base.c_str());
  return 1;
}

std::uint64_t huella_de_carpeta(const std::string& texto) {
  std::uint64_t h = 1469598103934665603ull;
  // Unsigned bytes make accented letters hash alike whether plain char is signed or not.
  for (unsigned char c : texto) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string carpeta_canonica(const std::string& base) {
  std::error_code ec;
  // Errors land in `ec` instead of being thrown; the path's tail need not exist.
  std::string ruta = comun::texto_ruta(std::filesystem::weakly_canonical(comun::ruta_fs(base), ec));
  return ec || ruta.empty() ? base : ruta;
}

}  // namespace app
