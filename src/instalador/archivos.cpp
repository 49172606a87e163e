#include "instalador/archivos.h"

#include "comun/errores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace instalador {

namespace {

[[noreturn]] void fallar(const char* que, const std::string& ruta, int err) {
  throw std::runtime_error(comun::explicar(std::string(que) + " " + ruta, err));
}

}  // namespace

Salida::Salida(const std::string& r, bool nuevo, unsigned modo) : ruta(r) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (nuevo) {
    // Removing first and creating exclusively means a link someone left under this
    // name in a shared folder is replaced, never written through.
    if (::unlink(ruta.c_str()) != 0 && errno != ENOENT) fallar("No pude reemplazar", ruta, errno);
    flags |= O_EXCL | O_NOFOLLOW;
    fd = ::open(ruta.c_str(), flags, static_cast<mode_t>(modo));
  } else {
    fd = ::open(ruta.c_str(), flags | O_TRUNC, static_cast<mode_t>(modo));
  }
  if (fd < 0) fallar("No pude crear", ruta, errno);
}

Salida::~Salida() {
  if (fd >= 0) ::close(fd);
}

void Salida::escribir(const char* datos, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, datos, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fallar("No pude escribir", ruta, errno);
    }
    datos += w;
    n -= static_cast<size_t>(w);
  }
}

void Salida::cerrar(long long mtime_ns, int modo, bool sincronizar) {
  if (mtime_ns >= 0) {
    struct timespec t[2];
    t[0].tv_sec = 0;
    t[0].tv_nsec = UTIME_OMIT;  // access time left as it is
    t[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
    t[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
    if (::futimens(fd, t) != 0) fallar("No pude fijar la fecha de", ruta, errno);
  }
  if (modo >= 0 && ::fchmod(fd, static_cast<mode_t>(modo)) != 0) fallar("No pude fijar los permisos de", ruta, errno);
  if (sincronizar && ::fsync(fd) != 0) fallar("No pude escribir", ruta, errno);
  int f = fd;
  fd = -1;
  if (::close(f) != 0) fallar("No pude escribir", ruta, errno);
}

namespace {

struct Cierre {
  int fd;
  ~Cierre() {
    if (fd >= 0) ::close(fd);
  }
};

void copiar(const std::string& origen, const std::string& destino, bool nuevo, int modo) {
  int in = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fallar("No pude leer", origen, errno);
  Cierre cierre{in};
  struct stat st;
  if (::fstat(in, &st) != 0) fallar("No pude leer", origen, errno);
  Salida out(destino, nuevo, nuevo ? 0600 : 0666);
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      fallar("No pude leer", origen, errno);
    }
    if (n == 0) break;
    out.escribir(buf, static_cast<size_t>(n));
  }
  out.cerrar(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, modo);
}

}  // namespace

void copiar_con_fecha(const std::string& origen, const std::string& destino, bool nuevo) {
  copiar(origen, destino, nuevo, -1);
}

void poner_en_su_sitio(const std::string& origen, const std::string& destino, unsigned modo) {
  std::string parcial = destino + ".cx-parcial";
  try {
    copiar(origen, parcial, true, static_cast<int>(modo & 07777));
    if (::rename(parcial.c_str(), destino.c_str()) != 0) fallar("No pude escribir", destino, errno);
  } catch (...) {
    ::unlink(parcial.c_str());
    throw;
  }
  std::string carpeta = std::filesystem::path(destino).parent_path().string();
  sincronizar_carpeta(carpeta.empty() ? "." : carpeta);
}

bool mismos_bytes(const std::string& a, const std::string& b) {
  Cierre fa{::open(a.c_str(), O_RDONLY | O_CLOEXEC)}, fb{::open(b.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fa.fd < 0 || fb.fd < 0) return false;
  struct stat sa, sb;
  if (::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0 || sa.st_size != sb.st_size) return false;
  std::vector<char> va(1 << 16), vb(1 << 16);
  char *ba = va.data(), *bb = vb.data();
  for (;;) {
    ssize_t n = ::read(fa.fd, ba, va.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t hecho = 0; hecho < n;) {
      ssize_t m = ::read(fb.fd, bb + hecho, static_cast<size_t>(n - hecho));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      hecho += m;
    }
    if (std::memcmp(ba, bb, static_cast<size_t>(n)) != 0) return false;
  }
}

void sincronizar_carpeta(const std::string& carpeta) {
  int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void sincronizar_disco(const std::string& carpeta) {
  int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fallar("No pude abrir la carpeta", carpeta, errno);
  Cierre cierre{fd};
  if (::syncfs(fd) != 0) fallar("No pude escribir en el disco de", carpeta, errno);
}

void escribir_nuevo(const std::string& ruta, const std::string& bytes) {
  Salida out(ruta, true);
  out.escribir(bytes.data(), bytes.size());
  out.cerrar();
}

}  // namespace instalador
