#include "registro/respaldos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <vector>

#include "comun/errores.h"
#include "comun/fechas.h"
#include "comun/rutas.h"
#include "registro/catalogo.h"

namespace fs = std::filesystem;

namespace registro {

namespace {

// A dated copy's name: "<stem> AAAA-MM-DD HH.MM.SS" then an optional " (n)"
// and the extension. Group 1 is the date and time, group 2 the counter.
const std::regex& patron_fechado() {
  static const std::regex r(R"(^.* (\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2})(?: \((\d+)\))?(?:\.[^.]*)?$)");
  return r;
}

std::string fecha_hora_local(time_t t, const char* formato) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, formato, &tm);
  return buf;
}

std::runtime_error fallo(const std::string& que, const std::string& ruta, int err) {
  return std::runtime_error(comun::explicar("No pude guardar la copia " + ruta + " (" + que + ")", err));
}

}  // namespace

void copiar_a_nuevo(const std::string& origen, const std::string& destino) {
  int de = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
  if (de < 0) throw fallo("no pude leer el libro", origen, errno);
  int a = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (a < 0) {
    int e = errno;
    ::close(de);
    throw fallo("no pude crear la copia", destino, e);
  }
  char buf[1 << 16];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(de, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t hecho = 0; hecho < n;) {
      ssize_t w = ::write(a, buf + hecho, n - hecho);
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      hecho += w;
    }
    if (err) break;
  }
  if (!err && ::fsync(a) != 0) err = errno;
  if (::close(a) != 0 && !err) err = errno;
  ::close(de);
  if (err) {
    ::unlink(destino.c_str());
    throw fallo("no se pudo escribir la copia", destino, err);
  }
}

namespace {

void podar(const std::string& carpeta) {
  struct Copia {
    std::string fecha, nombre;
    long n;
  };
  std::vector<Copia> copias;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(carpeta, ec)) {
    std::string nombre = e.path().filename().string();
    std::smatch m;
    if (!e.is_regular_file(ec) || !std::regex_match(nombre, m, patron_fechado())) continue;
    copias.push_back({m[1].str(), nombre, m[2].matched ? std::stol(m[2].str()) : 0});
  }
  if ((int)copias.size() <= MAXIMO_RESPALDOS) return;
  std::sort(copias.begin(), copias.end(), [](const Copia& x, const Copia& y) {
    return std::tie(x.fecha, x.n, x.nombre) > std::tie(y.fecha, y.n, y.nombre);
  });
  for (size_t i = MAXIMO_RESPALDOS; i < copias.size(); ++i)
    fs::remove(fs::path(carpeta) / copias[i].nombre, ec);
}

}  // namespace

std::string nombre_de_carpeta(const std::string& id) {
  std::string r;
  for (unsigned char c : id) {
    bool malo = c < 0x20 || c == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr;
    r += malo ? '_' : static_cast<char>(c);
  }
  if (r.empty() || r == "." || r == "..") return std::string(std::max<size_t>(r.size(), 1), '_');
  // Windows drops trailing dots and spaces from folder names.
  for (size_t i = r.size(); i > 0 && (r[i - 1] == '.' || r[i - 1] == ' '); --i) r[i - 1] = '_';
  return r;
}

std::string carpeta_respaldos(const std::string& id) {
  std::string ruta = comun::unir(comun::unir(base(), "Respaldos"), nombre_de_carpeta(id));
  std::error_code ec;
  fs::create_directories(ruta, ec);
  if (!fs::is_directory(ruta, ec))
    throw std::runtime_error(ec ? comun::explicar("No pude crear la carpeta de respaldos " + ruta, ec)
                                : "No pude crear la carpeta de respaldos " + ruta + ": ya hay un archivo con ese nombre donde va la carpeta. Muévelo o cámbiale el nombre y vuelve a intentarlo.");
  return ruta;
}

std::string respaldar(const std::string& id, const std::string& libro) {
  struct stat st{};
  if (::stat(libro.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  std::string carpeta = carpeta_respaldos(id);
  fs::path p(libro);
  std::string tronco = p.stem().string(), ext = p.extension().string();
  std::string sello = fecha_hora_local(st.st_mtim.tv_sec, "%Y-%m-%d %H.%M.%S");

  // Written under a private name first, then linked to the first free dated
  // name: link() never replaces an earlier copy.
  std::string parcial = comun::unir(carpeta, ".respaldo-" + std::to_string(::getpid()) + ".parcial");
  ::unlink(parcial.c_str());
  copiar_a_nuevo(libro, parcial);
  struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, parcial.c_str(), tiempos, 0);
  std::string destino;
  for (int n = 1;; ++n) {
    std::string nombre = tronco + " " + sello + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ext;
    destino = comun::unir(carpeta, nombre);
    if (::link(parcial.c_str(), destino.c_str()) == 0) break;
    if (errno != EEXIST || n > 10000) {
      int e = errno;
      ::unlink(parcial.c_str());
      throw fallo("no pude ponerle nombre a la copia", destino, e);
    }
  }
  ::unlink(parcial.c_str());
  int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  podar(carpeta);
  return destino;
}

std::string respaldar_si_otro_dia(const std::string& id, const std::string& libro) {
  struct stat st{};
  if (::stat(libro.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (fecha_hora_local(st.st_mtim.tv_sec, "%Y-%m-%d") >= comun::hoy()) return "";
  return respaldar(id, libro);
}

}  // namespace registro
