#include "registro/ajustes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace registro {

std::string _ruta_ajustes() { return comun::unir(base(), "ajustes.json"); }

json ajustes() {
  Candado c(cerrojo());
  std::string error;
  auto d = comun::leer_json(_ruta_ajustes(), error, true);
  return d ? *d : json::object();
}

bool guardar_ajustes(const json& d) {
  Candado c(cerrojo());
  std::string texto;
  try {
    texto = d.dump(2, ' ', false);
  } catch (const json::exception&) {
    return false;
  }
  // Written whole beside the file, flushed, then renamed over it: a crash or a
  // full disk leaves the old settings or the new ones, never an empty file.
  const std::string ruta = _ruta_ajustes();
  const std::string tmp = ruta + ".tmp";
  // A settings file the user made read-only stays as it is; a file there keeps
  // its mode.
  struct stat previo{};
  const bool habia = ::stat(ruta.c_str(), &previo) == 0;
  if (habia && ::access(ruta.c_str(), W_OK) != 0) return false;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (habia && S_ISREG(previo.st_mode)) ::fchmod(fd, previo.st_mode & 07777);
  bool ok = true;
  for (size_t hecho = 0; ok && hecho < texto.size();) {
    ssize_t n = ::write(fd, texto.data() + hecho, texto.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else hecho += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), ruta.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::string tema() {
  json d = ajustes();
  const json* t = comun::miembro(d, "tema");
  if (t && t->is_string() &&
      std::find(TEMAS.begin(), TEMAS.end(), t->get<std::string>()) != TEMAS.end())
    return t->get<std::string>();
  return "sistema";
}

json guardar_tema(const json& valor) {
  Candado c(cerrojo());
  json r;
  if (!valor.is_string() ||
      std::find(TEMAS.begin(), TEMAS.end(), valor.get<std::string>()) == TEMAS.end()) {
    r["ok"] = false;
    r["tema"] = tema();
    r["error"] = "Tema desconocido: " + comun::texto(valor);
    return r;
  }
  json d = ajustes();
  d["tema"] = valor;
  bool ok = guardar_ajustes(d);
  r["ok"] = ok;
  r["tema"] = valor;
  r["error"] = ok ? std::string() : "No pude escribir la preferencia en " + _ruta_ajustes();
  return r;
}

}  // namespace registro
