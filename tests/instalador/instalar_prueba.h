// The fixture of the installer's tests: a home folder of its own, the system's
// temporary folder pointed at a fresh folder so that what the installer leaves
// there can be seen, and packages built in the test.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "instalador/instalar.h"
#include "paquete_prueba.h"
#include "registro/base_prueba.h"

namespace prueba {

// Every path below `raiz`, relative to it, with "/" between its parts on
// every system (links are listed, not followed).
inline std::set<std::string> todo_en(const std::string& raiz) {
  std::set<std::string> r;
  const std::filesystem::path base = ruta_u8(raiz);
  for (auto& e : std::filesystem::recursive_directory_iterator(base)) {
    std::u8string u = std::filesystem::relative(e.path(), base).generic_u8string();
    r.insert(std::string(u.begin(), u.end()));
  }
  return r;
}

inline std::string manifiesto(const std::string& id, const std::string& resto = "") {
  return R"({"id":")" + id + R"(","hojas":[])" + resto + "}";
}

// A time long past, in whole seconds: the finest that setting a file's time
// keeps on every system the tests run on (whole seconds under wine).
inline const std::filesystem::file_time_type HACE_TIEMPO = std::chrono::floor<std::chrono::seconds>(
    std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));

}  // namespace prueba

// The variable the system's temporary folder is read from.
#ifdef _WIN32
inline const char* const VARIABLE_TEMPORAL = "TMP";  // GetTempPathW reads it first
inline void poner_variable(const char* n, const std::string& v) { _putenv_s(n, v.c_str()); }  // "" removes it
#else
inline const char* const VARIABLE_TEMPORAL = "TMPDIR";
inline void poner_variable(const char* n, const std::string& v) {
  if (v.empty())
    unsetenv(n);
  else
    setenv(n, v.c_str(), 1);
}
#endif

class Instalar : public ConBase {
 protected:
  prueba::Carpeta tmp;
  std::string tmp_antes;
  void SetUp() override {
    ConBase::SetUp();
    if (const char* t = std::getenv(VARIABLE_TEMPORAL)) tmp_antes = t;
    poner_variable(VARIABLE_TEMPORAL, tmp.str());
  }
  void TearDown() override {
    poner_variable(VARIABLE_TEMPORAL, tmp_antes);
    ConBase::TearDown();
  }
  std::string zip(const std::vector<prueba::Pieza>& piezas, const std::string& nombre = "paquete.zip") {
    std::string ruta = casa / nombre;
    prueba::hacer_zip(ruta, piezas);
    return ruta;
  }
  std::string en(const std::string& rel) { return casa / ("Plantillas/" + rel); }
};
