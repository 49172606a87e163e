// Linux: the facts decidir() needs, read from the folders around the
// executable, the environment and the password database.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "comun/casa.h"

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

}  // namespace comun
