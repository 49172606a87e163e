// Windows tests: a fresh folder under the system's temporary folder, named as
// the test asks (accents and emoji included), removed at the end; and the
// bytes of a file. Every name goes through the program's own UTF-8 helpers.
#pragma once
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "comun/archivo.h"
#include "comun/rutas.h"

namespace prueba {

struct CarpetaWin {
  std::string ruta;  // UTF-8
  explicit CarpetaWin(const std::string& nombre = "cx-prueba") {
    static std::atomic<int> n{0};
    ruta = comun::unir(comun::carpeta_temporal(),
                       nombre + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(comun::ruta_fs(ruta));
  }
  ~CarpetaWin() {
    std::error_code ec;
    std::filesystem::remove_all(comun::ruta_fs(ruta), ec);
  }
  CarpetaWin(const CarpetaWin&) = delete;
  CarpetaWin& operator=(const CarpetaWin&) = delete;
  std::string operator/(const std::string& rel) const { return comun::unir(ruta, rel); }
};

inline std::string bytes_de(const std::string& ruta) {
  std::ifstream f(comun::ruta_fs(ruta), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void poner_bytes(const std::string& ruta, const std::string& bytes) {
  std::filesystem::create_directories(comun::ruta_fs(ruta).parent_path());
  std::ofstream f(comun::ruta_fs(ruta), std::ios::binary);
  f << bytes;
}

}  // namespace prueba
