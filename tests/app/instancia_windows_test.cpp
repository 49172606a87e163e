// One program per home folder on Windows: the lock on .cuadrix-en-uso and the
// hand-over through the named pipe, in a folder named with accents and emoji.
// Built only for Windows (under wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>

#include "app/instancia.h"
#include "comun/archivo.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed at the end.
struct CarpetaWindows {
  fs::path ruta;
  explicit CarpetaWindows(const std::wstring& nombre) {
    wchar_t tmp[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, tmp);
    ruta = fs::path(tmp) / (nombre + L"-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(ruta);
  }
  ~CarpetaWindows() {
    std::error_code ec;
    fs::remove_all(ruta, ec);
  }
  std::string texto() const { return comun::texto_ruta(ruta); }
};

}  // namespace

TEST(UnProgramaPorCarpetaWindows, ElSegundoArranqueSeRechazaOPasaLaVentanaAlFrente) {
  CarpetaWindows c(L"Caja a\u00f1o \U0001F600");
  std::atomic<int> al_frente{0};
  ASSERT_EQ(app::tomar_carpeta(c.texto(), true, [&] { ++al_frente; }), -1);
  EXPECT_TRUE(fs::exists(c.ruta / ".cuadrix-en-uso"));

  // The lock holds against every other handle, even in the same process: a
  // bridge is refused, a window hands over (twice: the pipe serves each caller).
  EXPECT_EQ(app::tomar_carpeta(c.texto(), false, nullptr), 1);
  EXPECT_EQ(app::tomar_carpeta(c.texto(), true, nullptr), 0);
  EXPECT_EQ(app::tomar_carpeta(c.texto(), true, nullptr), 0);
  EXPECT_EQ(al_frente, 2);
}

TEST(UnProgramaPorCarpetaWindows, UnPuenteQueTieneLaCarpetaRechazaHastaAUnaVentana) {
  CarpetaWindows c(L"Puente \u00f1");
  ASSERT_EQ(app::tomar_carpeta(c.texto(), false, nullptr), -1);
  EXPECT_EQ(app::tomar_carpeta(c.texto(), true, nullptr), 1);
  EXPECT_EQ(app::tomar_carpeta(c.texto(), false, nullptr), 1);
}

TEST(UnProgramaPorCarpetaWindows, ElCanalEsElMismoParaCadaFormaDeLaCarpeta) {
  CarpetaWindows c(L"Canal \u00e1");
  std::string base = c.texto(), mayusculas = base;
  for (char& ch : mayusculas) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string nombre = app::nombre_del_canal(base);
  EXPECT_EQ(nombre.rfind("\\\\.\\pipe\\cuadrix-", 0), 0u) << nombre;
  for (const std::string& otra : {base + "\\", base + "\\.\\", mayusculas, base + "/../" + comun::texto_ruta(c.ruta.filename())})
    EXPECT_EQ(app::nombre_del_canal(otra), nombre) << otra;
  EXPECT_NE(app::nombre_del_canal(base + "\\otra"), nombre);
}
