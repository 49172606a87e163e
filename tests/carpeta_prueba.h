// A fresh folder for one test, removed at the end, and small file helpers.
// Paths are UTF-8 text on every system (u8 conversions: std::filesystem reads
// a plain std::string in the ANSI code page on Windows), with the system's
// separator (on Windows "\" throughout, as the program builds them). On
// Windows the POSIX environment calls the tests use are given too.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#ifdef _WIN32
inline int setenv(const char* nombre, const char* valor, int reemplazar) {
  if (!reemplazar && std::getenv(nombre)) return 0;
  return _putenv_s(nombre, valor);
}
inline int unsetenv(const char* nombre) { return _putenv_s(nombre, ""); }
#endif

namespace prueba {

inline std::filesystem::path ruta_u8(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string texto_u8(const std::filesystem::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

struct Carpeta {
  std::filesystem::path ruta;
  Carpeta() {
    std::filesystem::path base = ruta_u8(CX_BUILD).make_preferred();
    std::filesystem::create_directories(base);
    std::random_device azar;
    const char* letras = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int intento = 0; intento < 100; ++intento) {
      std::string nombre = "pruebas-";
      for (int i = 0; i < 6; ++i) nombre += letras[azar() % 36];
      ruta = base / nombre;
      std::error_code ec;
      if (std::filesystem::create_directory(ruta, ec)) break;  // false when it exists: another name
    }
  }
  ~Carpeta() {
    std::error_code ec;
    std::filesystem::permissions(ruta, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta, ec);
  }
  std::string operator/(const std::string& rel) const { return texto_u8((ruta / ruta_u8(rel)).make_preferred()); }
  std::string str() const { return texto_u8(ruta); }
};

inline void escribir(const std::string& ruta, const std::string& bytes) {
  std::filesystem::create_directories(ruta_u8(ruta).parent_path());
  std::ofstream f(ruta_u8(ruta), std::ios::binary);
  f << bytes;
}

inline std::string leer(const std::string& ruta) {
  std::ifstream f(ruta_u8(ruta), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace prueba
