/*
 * Packs into JSON whether registro::base() counts as temporary, plus the notice text, by having
 * the one-argument _en_temporal feed the system's temporary and current folders to the pure
 * three-argument test.
 */
#include "instalador/ubicacion.h"

#include <filesystem>

#include "comun/archivo.h"
#include "comun/rutas.h"
#include "registro/catalogo.h"

namespace instalador {

bool _en_temporal(const std::string& ruta, const std::string& temporal, const std::string& actual) {
  std::string r = comun::forma_comparable(ruta, actual);
  std::string t = comun::forma_comparable(temporal, actual);
  if (r.compare(0, t.size(), t) == 0) return true;
  // Markers without backslashes match inside a longer folder name too.
  for (const char* marca : {"\\temp\\", "\\tmp\\", "rar$", "7zo", "\\inetcache\\", "\\temporary internet"})
    if (r.find(marca) != std::string::npos) return true;
  return false;
}

bool _en_temporal(const std::string& ruta) {
  std::error_code ec;
  // Given `ec`, an unreadable current folder yields an empty path, not an exception.
  std::string actual = comun::texto_ruta(std::filesystem::current_path(ec));
  return _en_temporal(ruta, comun::carpeta_temporal(), actual);
}

json aviso_ubicacion() {
  std::string carpeta = registro::base();
  bool temporal = _en_temporal(carpeta);
  json r;
  r["temporal"] = temporal;
  r["carpeta"] = carpeta;
  r["texto"] = temporal ? AVISO_TEMPORAL : "";
  return r;
}

}  // namespace instalador
