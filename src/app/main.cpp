// Start-up. Until the window exists this prints the catalogue it scanned.
#include <cstdio>
#include <exception>

#include "registro/catalogo.h"
#include "registro/cerrojo.h"

int main() {
  try {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
    json l = registro::lista();
    std::printf("Cuadrix: %zu plantillas en %s\n", l.size(), registro::carpeta_plantillas().c_str());
    for (const auto& t : l)
      std::printf("  %s  %s  (%s)\n", t["icono"].dump().c_str(), t["nombre"].dump().c_str(),
                  t["id"].get<std::string>().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
