// POSIX: the calls are the system's own.
#include "instalador/disco.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "comun/archivo.h"

namespace instalador {

long long fecha_de(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  // Seconds and nanoseconds are joined in one number: 1 s and 500000000 ns give 1500000000.
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

int fijar_fecha(int fd, long long mtime_ns) {
  struct timespec t[2];
  t[0].tv_sec = 0;
  t[0].tv_nsec = UTIME_OMIT;  // access time left as it is
  // Splits the number back: 1500000000 becomes 1 s and 500000000 ns. The value must not be
  // negative, as the remainder would be too; Salida::cerrar passes none below zero.
  t[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
  t[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
  return ::futimens(fd, t) == 0 ? 0 : errno;
}

std::int64_t tam_de(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

int fijar_modo(int fd, unsigned modo) { return ::fchmod(fd, static_cast<mode_t>(modo)) == 0 ? 0 : errno; }

const bool VOLCADO_DE_DISCO = true;

int volcar_disco(const std::string& carpeta, bool* abierta) {
  int fd = comun::abrir(carpeta, O_RDONLY | O_DIRECTORY);
  if (abierta) *abierta = fd >= 0;
  if (fd < 0) return errno;
  // The result is taken before close, which could overwrite errno.
  int r = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return r;
}

int publicar(const std::string& parcial, const std::string& nombre) {
  // link fails with EEXIST when the name is taken, so checking and naming are one step; a POSIX
  // rename would replace the existing file.
  return ::link(parcial.c_str(), nombre.c_str()) == 0 ? 0 : errno;
}


std::tm hora_local(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace instalador
