// POSIX: the names are UTF-8 bytes already; the calls are the system's own.
#include "comun/archivo.h"

#include <sys/stat.h>

#include <cerrno>

namespace comun {

// The constructor takes the bytes unchanged, so invalid UTF-8 passes through here without an
// error.
std::filesystem::path ruta_fs(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string texto_ruta(const std::filesystem::path& p) { return p.string(); }

int abrir(const std::string& ruta, int banderas, int modo) {
  // `modo` counts when `banderas` creates the file, and the process's umask still takes bits from
  // it: 0666 under umask 022 gives 0644.
  return ::open(ruta.c_str(), banderas | O_CLOEXEC, static_cast<mode_t>(modo));
}

int sincronizar(int fd) { return ::fsync(fd); }

int quitar(const std::string& ruta) { return ::unlink(ruta.c_str()); }

Estado estado(const std::string& ruta, bool seguir_enlaces) {
  struct stat st{};
  Estado e;
  // Any failure, not just a missing name, returns the defaults with `existe` false.
  if ((seguir_enlaces ? ::stat(ruta.c_str(), &st) : ::lstat(ruta.c_str(), &st)) != 0) return e;
  e.existe = true;
  e.archivo = S_ISREG(st.st_mode);
  e.carpeta = S_ISDIR(st.st_mode);
  // Stays false with `seguir_enlaces`, since stat has already followed the link.
  e.enlace = S_ISLNK(st.st_mode);
  e.tam = st.st_size;
  e.permisos = st.st_mode & 07777;
  return e;
}

bool escribible(const std::string& ruta) { return ::access(ruta.c_str(), W_OK) == 0; }

}  // namespace comun
