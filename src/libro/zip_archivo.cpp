// POSIX: the name is the file's own bytes; libzip opens it itself.
#include "libro/zip_archivo.h"

#include <cerrno>

namespace libro {

zip_t* abrir_zip(const std::string& ruta, int banderas, int& error, int& sistema) {
  error = 0;
  zip_t* z = zip_open(ruta.c_str(), banderas, &error);
  sistema = z ? 0 : errno;  // what the failed open or read of the file left
  return z;
}

}  // namespace libro
