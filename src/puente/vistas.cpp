/*
 * Builds page addresses from file paths, with the theme and skin read at the moment of the call.
 */
#include "puente/vistas.h"

#include <filesystem>

#include "puente/tema.h"
#include "comun/archivo.h"
#include "comun/casa.h"
#include "comun/rutas.h"
#include "registro/ajustes.h"

namespace fs = std::filesystem;

namespace app {

std::string LANZADOR;

std::string carpeta_recursos() { return comun::carpetas().recursos; }

std::string recurso(const std::string& rel) { return comun::unir(carpeta_recursos(), rel); }

std::string direccion(const std::string& ruta_absoluta, const std::string& tema, const std::string& piel) {
  return comun::uri_de_archivo(ruta_absoluta) + "#tema=" + tema + "&piel=" + piel;
}

// Falls back in steps: the resolved path, else the absolute one, else the path as given. For
// "sistema" on a light desktop the address ends in "#tema=sistema&piel=claro", so the page gets
// both the preference and its outcome.
std::string url_de(const std::string& ruta) {
  std::error_code ec;
  fs::path p = fs::absolute(comun::ruta_fs(ruta), ec);
  if (ec) p = comun::ruta_fs(ruta);
  fs::path real = fs::weakly_canonical(p, ec);
  if (!ec) p = real;
  return direccion(comun::texto_ruta(p), registro::tema(), piel_actual());
}

std::string url_lanzador() {
  return url_de(LANZADOR.empty() ? comun::unir(recurso("web"), "index.html") : LANZADOR);
}

}  // namespace app
