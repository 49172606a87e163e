/*
 * Chooses the resource, home and seed folders from facts gathered beforehand, and copies example
 * templates into a new home. carpetas() passes what observar() reads about the executable's folder
 * to decidir(), which works on texts alone and touches no disk. sembrar() is a separate step that
 * works on the two folders its caller names.
 */
#include "comun/casa.h"

#include <filesystem>
#include <system_error>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/rutas.h"
#include "comun/sistema.h"

namespace fs = std::filesystem;

namespace comun {

std::string datos_de_usuario(const std::string& xdg_data_home, const std::string& home) {
  // The base-directory rules ignore a relative $XDG_DATA_HOME.
  if (!xdg_data_home.empty() && xdg_data_home[0] == '/') return unir(xdg_data_home, "cuadrix");
  if (!home.empty()) return unir(home, ".local/share/cuadrix");
  return "";
}

Carpetas decidir(const Entorno& e) {
  std::string datos = datos_de_usuario(e.xdg_data_home, e.home);
  Carpetas c;
  if (e.windows) {
    c.recursos = c.casa = e.exe;
    if ((e.marca_instalado || !e.exe_escribible) && !e.documentos.empty()) {
      c.casa = e.documentos + "\\Cuadrix";
      c.semilla = e.exe + "\\Plantillas";
    }
    return c;
  }
  // A web/ beside the executable wins over an installed one, so a build folder keeps using its own
  // resources.
  if (!e.web_al_lado && e.web_instalada) {
    // Works on the text alone: /usr/bin gives /usr/share/cuadrix. With a trailing slash,
    // parent_path() would drop just the slash.
    c.recursos = fs::path(e.exe).parent_path().append("share/cuadrix").string();
    c.casa = datos.empty() ? e.exe : datos;
    if (!datos.empty()) c.semilla = unir(c.recursos, "Plantillas");
    return c;
  }
  c.recursos = e.exe;
  c.casa = e.exe;
  if (!e.exe_escribible && !datos.empty()) {
    c.casa = datos;
    c.semilla = unir(e.exe, "Plantillas");
  }
  return c;
}

Carpetas carpetas() { return decidir(observar(carpeta_ejecutable())); }

bool sembrar(const std::string& origen, const std::string& destino, std::string& error) {
  std::error_code ec;
  if (fs::exists(ruta_fs(destino), ec) || !fs::is_directory(ruta_fs(origen), ec)) return true;
  fs::path final = ruta_fs(destino);
  // The process number keeps two running instances from sharing a temporary folder.
  fs::path temporal = final.parent_path() / ruta_fs(".sembrando-" + texto_ruta(final.filename()) + "-" +
                                                    std::to_string(numero_de_proceso()));
  fs::remove_all(temporal, ec);
  fs::create_directories(final.parent_path(), ec);
  if (!ec) fs::copy(ruta_fs(origen), temporal, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(temporal, final, ec);
  if (ec) {
    std::error_code otro;
    // A second error code keeps the first failure in `ec` for the message below.
    fs::remove_all(temporal, otro);
    // Another instance seeding at the same moment got there first.
    if (fs::is_directory(final, otro)) return true;
    error = explicar("No pude copiar las plantillas de ejemplo de " + origen + " a " + destino, ec);
    return false;
  }
  return true;
}

}  // namespace comun
