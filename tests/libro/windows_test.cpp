// The workbook store on Windows (cross-built, run under wine): numbers written
// with a point under a Spanish user locale, folders named with accents and
// emoji, and a workbook that another program holds open without sharing, as
// Excel does.
#include <gtest/gtest.h>
#include <windows.h>

#include <clocale>
#include <cstring>
#include <filesystem>

#include "comun/windows/ancho.h"
#include "libro/carpeta_windows_prueba.h"
#include "libro/libro.h"
#include "libro/numeros_prueba.h"

namespace {

const json MAN = json::parse(R"J({"id": "caja", "hojas": [{"nombre": "Ventas", "cols": [
  {"k": "nota"}, {"k": "monto", "tipo": "bs"}, {"k": "cant", "tipo": "entero"}]}]})J");

json estado_con(const json& filas) { return json{{"config", json::object()}, {"hojas", {{"Ventas", filas}}}}; }

// The user's locale for the C library while it lives: Spanish, whose decimal
// mark is a comma. Under wine LANG=es_VE.UTF-8 gives it from the environment;
// otherwise it is named.
struct LocaleEspanol {
  const char* puesto = nullptr;
  LocaleEspanol() {
    puesto = std::setlocale(LC_ALL, "");
    if (!puesto || std::strcmp(std::localeconv()->decimal_point, ",") != 0)
      puesto = std::setlocale(LC_ALL, "Spanish_Venezuela");
  }
  ~LocaleEspanol() { std::setlocale(LC_ALL, "C"); }
};

std::vector<std::string> nombres_en(const std::string& carpeta) {
  std::vector<std::string> r;
  for (auto& e : std::filesystem::directory_iterator(comun::ruta_fs(carpeta)))
    r.push_back(comun::texto_ruta(e.path().filename()));
  return r;
}

}  // namespace

TEST(LibroWindows, NumerosConPuntoBajoElLocaleEspanol) {
  prueba::CarpetaWin casa;
  const std::string r = casa / "datos.xlsx";
  const double suma = 0.1 + 0.2;  // 0.30000000000000004: 16 digits would read back as 0.3
  {
    LocaleEspanol es;
    ASSERT_NE(es.puesto, nullptr) << "no hay locale español";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << es.puesto;
    auto hecho = libro::escribir(MAN, estado_con({{{"nota", "a"}, {"monto", 1234.5}, {"cant", 3}},
                                                  {{"nota", "b"}, {"monto", suma}, {"cant", -2}}}),
                                 r);
    ASSERT_EQ(hecho, std::make_pair(true, std::string("guardado")));
  }
  auto hojas = prueba::hojas_de(r);
  ASSERT_EQ(hojas.size(), 2u);  // Ventas, Config
  EXPECT_NE(prueba::parte(r, hojas[0].second).find("<v>1234.5</v>"), std::string::npos);
  EXPECT_GE(prueba::partes_sin_comas_decimales(r), 4);
  // Exact: the number read back is the one written.
  json leido = libro::leer(MAN, r);
  EXPECT_EQ(leido["hojas"]["Ventas"][1]["monto"].get<double>(), suma);
}

TEST(LibroWindows, CarpetasConAcentosYEmoji) {
  prueba::CarpetaWin casa("cx-año 😀");
  const std::string carpeta = casa / "Ñandú ü";
  std::filesystem::create_directories(comun::ruta_fs(carpeta));
  const std::string r = comun::unir(carpeta, "datos señor.xlsx");
  // Created, then replaced, with and without the caller's expectation.
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    SCOPED_TRACE(vuelta);
    libro::Sitio sitio;
    sitio.esperado = comun::identidad(r);
    sitio.nombre_ajeno = [](const std::string& c, const comun::Identidad&) { return comun::unir(c, "ajeno.xlsx"); };
    json e = estado_con({{{"nota", "vuelta " + std::to_string(vuelta)}, {"monto", 1.5}, {"cant", vuelta}}});
    auto hecho = libro::escribir(MAN, e, r, vuelta == 1 ? nullptr : &sitio);
    ASSERT_TRUE(hecho.first) << hecho.second;
    EXPECT_EQ(libro::leer(MAN, r)["hojas"]["Ventas"][0]["nota"], "vuelta " + std::to_string(vuelta));
    EXPECT_EQ(sitio.apartado, "");
  }
  EXPECT_EQ(nombres_en(carpeta), std::vector<std::string>{"datos señor.xlsx"});  // no .tmp left, nothing set aside
}

// Excel holds an open workbook with no sharing at all: it can be neither
// replaced nor removed. The write says so, leaves the workbook as it was and
// no temporary file beside it, and goes through once the file is closed.
TEST(LibroWindows, LibroAbiertoSinCompartir) {
  for (bool con_sitio : {false, true}) {
    SCOPED_TRACE(con_sitio ? "con sitio" : "sin sitio");
    prueba::CarpetaWin casa("cx-abierto");
    const std::string r = casa / "datos.xlsx";
    ASSERT_TRUE(libro::escribir(MAN, estado_con({{{"nota", "antes"}}}), r).first);
    const std::string antes = prueba::bytes_de(r);
    libro::Sitio sitio;
    sitio.esperado = comun::identidad(r);
    sitio.nombre_ajeno = [](const std::string& c, const comun::Identidad&) { return comun::unir(c, "ajeno.xlsx"); };

    HANDLE excel = ::CreateFileW(comun::ancho_ruta(r).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(excel, INVALID_HANDLE_VALUE);
    auto negado = libro::escribir(MAN, estado_con({{{"nota", "después"}}}), r, con_sitio ? &sitio : nullptr);
    ::CloseHandle(excel);
    EXPECT_EQ(negado, std::make_pair(false, std::string(libro::MSG_ABIERTO)));
    EXPECT_EQ(prueba::bytes_de(r), antes);
    EXPECT_EQ(nombres_en(casa.ruta), std::vector<std::string>{"datos.xlsx"});

    auto hecho = libro::escribir(MAN, estado_con({{{"nota", "después"}}}), r, con_sitio ? &sitio : nullptr);
    ASSERT_TRUE(hecho.first) << hecho.second;
    EXPECT_EQ(libro::leer(MAN, r)["hojas"]["Ventas"][0]["nota"], "después");
  }
}
