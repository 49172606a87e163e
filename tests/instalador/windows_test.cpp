// The installer on Windows (cross-built, run under wine): the run-location
// notice with the system's temporary folder and Windows' wording, and an
// install into folders named with accents and emoji, where a package's file
// whose name differs from the user's workbook only in case is that workbook.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "instalador/instalar.h"
#include "instalador/ubicacion.h"
#include "libro/carpeta_windows_prueba.h"
#include "paquete_prueba.h"
#include "registro/catalogo.h"
#include "registro/datos.h"
#include "registro/pestanas.h"

namespace {

// An environment variable set for the test's length, then put back.
struct Variable {
  std::wstring nombre, antes;
  bool habia = false;
  Variable(const wchar_t* n, const wchar_t* valor) : nombre(n) {
    wchar_t buf[32768];
    DWORD k = ::GetEnvironmentVariableW(n, buf, 32768);
    habia = k > 0 && k < 32768;
    if (habia) antes.assign(buf, k);
    ::SetEnvironmentVariableW(n, valor);
  }
  ~Variable() { ::SetEnvironmentVariableW(nombre.c_str(), habia ? antes.c_str() : nullptr); }
};

// A home folder of its own, the registry's tables emptied.
struct Casa {
  prueba::CarpetaWin carpeta;
  explicit Casa(const std::string& nombre) : carpeta(nombre) {
    registro::fijar_base(carpeta.ruta);
    registro::ABIERTAS.clear();
    registro::PLANTILLAS = {};
    registro::ESTADOS.clear();
    registro::ULTIMO.clear();
  }
  ~Casa() { registro::fijar_base(""); }
};

}  // namespace

// GetTempPathW reads TMP first: the system's temporary folder is set there.
TEST(UbicacionWindows, CarpetaTemporalDelSistemaYTextoDeWindows) {
  Variable tmp(L"TMP", L"C:\\Users\\raz\\AppData\\Local\\Temp");
  const std::string aviso =
      "Estás abriendo Cuadrix desde una carpeta temporal, casi seguro desde dentro del ZIP. Todo lo que guardes "
      "aquí lo borrará Windows. Cierra esto, descomprime la carpeta en Documentos y abre el programa desde allí.";
  struct Caso {
    const char* casa;
    bool temporal;
  };
  const Caso casos[] = {
      {"C:\\Users\\raz\\AppData\\Local\\Temp\\Rar$EXa1.234\\Cuadrix", true},
      {"C:\\Users\\raz\\AppData\\Local\\Temporal\\Cuadrix", true},  // a plain prefix of the temporary folder
      {"c:/users/RAZ/appdata/local/temp", true},
      {"D:\\Apps\\Cuadrix", false},
      {"D:\\Temp", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.casa);
    registro::fijar_base(c.casa);
    json a = instalador::aviso_ubicacion();
    EXPECT_EQ(a["temporal"], c.temporal);
    EXPECT_EQ(a["carpeta"], c.casa);
    EXPECT_EQ(a["texto"], c.temporal ? aviso : "");
  }
  registro::fijar_base("");
}

TEST(InstalarWindows, CarpetasConAcentosYEmoji) {
  Casa casa("cx-casa ñ 😀");
  const std::string man = R"({"id":"caja","nombre":"Caja chica","hojas":[]})";
  // Packages are built under a plain name and renamed: the test's zip writer
  // takes narrow names.
  auto paquete = [&](const std::string& nombre, const std::vector<prueba::Pieza>& piezas) {
    const std::string plano = casa.carpeta / "p.zip", final = casa.carpeta / nombre;
    prueba::hacer_zip(plano, piezas);
    std::filesystem::rename(comun::ruta_fs(plano), comun::ruta_fs(final));
    return final;
  };
  json r = instalador::instalar(json(paquete("Caja señora 📦.zip", {{"caja/plantilla.json", man},
                                                                     {"caja/datos.xlsx", "de muestra"},
                                                                     {"caja/vista.html", "<p>uno</p>"},
                                                                     {"caja/imágenes/logo ñ.svg", "<svg/>"}})));
  ASSERT_EQ(r["ok"], true) << r.dump();
  const std::string dir = casa.carpeta / "Plantillas\\caja";
  EXPECT_EQ(prueba::bytes_de(dir + "\\imágenes\\logo ñ.svg"), "<svg/>");
  EXPECT_EQ(prueba::bytes_de(dir + "\\datos.xlsx"), "de muestra");

  // The user's data, then an update whose workbook entry differs only in case:
  // on Windows it names the user's workbook, which stays as it is.
  prueba::poner_bytes(dir + "\\datos.xlsx", "míos");
  r = instalador::instalar(json(paquete("Caja 2.zip", {{"caja/plantilla.json", man},
                                                       {"caja/DATOS.XLSX", "ajenos"},
                                                       {"caja/Datos.xlsx.tmp", "ajenos"},
                                                       {"caja/vista.html", "<p>dos</p>"}})));
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(prueba::bytes_de(dir + "\\datos.xlsx"), "míos");
  EXPECT_EQ(prueba::bytes_de(dir + "\\vista.html"), "<p>dos</p>");
  EXPECT_FALSE(std::filesystem::exists(comun::ruta_fs(dir + "\\datos.xlsx.tmp")));
}
