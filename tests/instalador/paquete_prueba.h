// Packages built inside the tests with libzip: plain files, folder entries,
// symbolic links and names stored in code page 437.
#pragma once
#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace prueba {

struct Pieza {
  enum Tipo { archivo, carpeta, enlace, cp437, guardado };  // guardado: stored, not compressed
  std::string nombre;
  std::string bytes;  // the link's target for enlace
  Tipo tipo = archivo;
};

inline void hacer_zip(const std::string& ruta, const std::vector<Pieza>& piezas) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open " + ruta);
  for (const auto& p : piezas) {
    zip_int64_t i;
    if (p.tipo == Pieza::carpeta) {
      i = zip_dir_add(z, p.nombre.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      zip_source_t* s = zip_source_buffer(z, p.bytes.data(), p.bytes.size(), 0);
      zip_flags_t f = p.tipo == Pieza::cp437 ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_GUESS;
      i = zip_file_add(z, p.nombre.c_str(), s, f);
    }
    if (i < 0) throw std::runtime_error("zip_file_add " + p.nombre);
    auto n = static_cast<zip_uint64_t>(i);
    if (p.tipo == Pieza::enlace)
      // A Unix symbolic link (type bits 0120000), whatever system builds the package.
      zip_file_set_external_attributes(z, n, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(0120000 | 0777) << 16);
    if (p.tipo == Pieza::guardado) zip_set_file_compression(z, n, ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close " + ruta);
}

}  // namespace prueba
