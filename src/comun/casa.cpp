#include "comun/casa.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "comun/errores.h"
#include "comun/rutas.h"

namespace fs = std::filesystem;

namespace comun {

namespace {
std::string variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? v : "";
}

std::string carpeta_del_usuario() {
  std::string h = variable("HOME");
  if (!h.empty()) return h;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}
}  // namespace

std::string datos_de_usuario(const std::string& xdg_data_home, const std::string& home) {
  // The base-directory rules ignore a relative $XDG_DATA_HOME.
  if (!xdg_data_home.empty() && xdg_data_home[0] == '/') return unir(xdg_data_home, "cuadrix");
  if (!home.empty()) return unir(home, ".local/share/cuadrix");
  return "";
}

Carpetas decidir(const Entorno& e) {
  std::string datos = datos_de_usuario(e.xdg_data_home, e.home);
  Carpetas c;
  if (!e.web_al_lado && e.web_instalada) {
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

Entorno observar(const std::string& exe) {
  std::error_code ec;
  Entorno e;
  e.exe = exe;
  e.web_al_lado = fs::is_directory(fs::path(exe) / "web", ec);
  e.web_instalada = fs::is_directory(fs::path(exe).parent_path() / "share/cuadrix/web", ec);
  e.exe_escribible = access(exe.c_str(), W_OK | X_OK) == 0;
  e.xdg_data_home = variable("XDG_DATA_HOME");
  e.home = carpeta_del_usuario();
  return e;
}

Carpetas carpetas() { return decidir(observar(carpeta_ejecutable())); }

bool sembrar(const std::string& origen, const std::string& destino, std::string& error) {
  std::error_code ec;
  if (fs::exists(destino, ec) || !fs::is_directory(origen, ec)) return true;
  fs::path final(destino);
  fs::path temporal = final.parent_path() / (".sembrando-" + final.filename().string() + "-" +
                                             std::to_string(getpid()));
  fs::remove_all(temporal, ec);
  fs::create_directories(final.parent_path(), ec);
  if (!ec) fs::copy(origen, temporal, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(temporal, final, ec);
  if (ec) {
    std::error_code otro;
    fs::remove_all(temporal, otro);
    // Another instance seeding at the same moment got there first.
    if (fs::is_directory(final, otro)) return true;
    error = explicar("No pude copiar las plantillas de ejemplo de " + origen + " a " + destino, ec);
    return false;
  }
  return true;
}

}  // namespace comun
