// A fresh folder for one test, removed at the end, and small file helpers.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace prueba {

struct Carpeta {
  std::filesystem::path ruta;
  Carpeta() {
    std::string plantilla = (std::filesystem::path(CX_BUILD) / "pruebas-XXXXXX").string();
    std::filesystem::create_directories(CX_BUILD);
    char* r = mkdtemp(plantilla.data());
    ruta = r ? r : plantilla;
  }
  ~Carpeta() {
    std::error_code ec;
    std::filesystem::permissions(ruta, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta, ec);
  }
  std::string operator/(const std::string& rel) const { return (ruta / rel).string(); }
  std::string str() const { return ruta.string(); }
};

inline void escribir(const std::string& ruta, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(ruta).parent_path());
  std::ofstream f(ruta, std::ios::binary);
  f << bytes;
}

inline std::string leer(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace prueba
