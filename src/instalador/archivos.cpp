#include "instalador/archivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace instalador {

namespace {

[[noreturn]] void fallar(const char* que, const std::string& ruta, int err) {
  throw std::runtime_error(std::string(que) + " " + ruta + ": " + std::strerror(err));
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

void Salida::cerrar(long long mtime_ns) {
  if (mtime_ns >= 0) {
    struct timespec t[2];
    t[0].tv_sec = 0;
    t[0].tv_nsec = UTIME_OMIT;  // access time left as it is
    t[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
    t[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
    if (::futimens(fd, t) != 0) fallar("No pude fijar la fecha de", ruta, errno);
  }
  int f = fd;
  fd = -1;
  if (::close(f) != 0) fallar("No pude escribir", ruta, errno);
}

void copiar_con_fecha(const std::string& origen, const std::string& destino, bool nuevo) {
  int in = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fallar("No pude leer", origen, errno);
  struct Cierre {
    int fd;
    ~Cierre() { ::close(fd); }
  } cierre{in};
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
  out.cerrar(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
}

void escribir_nuevo(const std::string& ruta, const std::string& bytes) {
  Salida out(ruta, true);
  out.escribir(bytes.data(), bytes.size());
  out.cerrar();
}

}  // namespace instalador
