#include "registro/ajustes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "comun/archivo.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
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
  const comun::Estado previo = comun::estado(ruta);
  if (previo.existe && !comun::escribible(ruta)) return false;
  int fd = comun::abrir(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
#ifndef _WIN32  // Windows files have no mode; the rename keeps nothing of the old file's either
  if (previo.archivo) ::fchmod(fd, previo.permisos);
#endif
  bool ok = true;
  for (size_t hecho = 0; ok && hecho < texto.size();) {
    ssize_t n = ::write(fd, texto.data() + hecho, texto.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else hecho += static_cast<size_t>(n);
  }
  ok = ok && comun::sincronizar(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && comun::renombrar(tmp, ruta) != 0) ok = false;
  if (!ok) comun::quitar(tmp);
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
