// The workbook reader against hostile workbooks: cut sheets, sizes the zip
// directory lies about, entries that inflate without end, and date serials
// outside the spreadsheet's range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "carpeta_prueba.h"
#include "comun/texto.h"
#include "hostil/corpus.h"
#include "libro/libro.h"
#include "libro/xlsx.h"

namespace {

namespace hostil = prueba::hostil;
using prueba::zip_crudo::escribir;

json manifiesto() { return json::parse(hostil::MANIFIESTO); }

// The reader's failure for a workbook; "" when it reads.
std::string fallo_al_leer(const std::string& ruta) {
  try {
    libro::leer(manifiesto(), ruta);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(LibroHostil, HojaCortadaEsUnLibroIlegible) {
  prueba::Carpeta d;
  for (const auto& hoja : hostil::hojas_cortadas()) {
    escribir(d / "h.xlsx", hostil::libro(hoja));
    std::string f = fallo_al_leer(d / "h.xlsx");
    EXPECT_EQ(f.rfind("No se pudo leer el libro", 0), 0u) << hoja << "\n" << f;
  }
  // A row after the largest row number stays on it instead of overflowing.
  escribir(d / "u.xlsx", hostil::libro(hostil::HOJA_ULTIMA_FILA));
  auto l = libro::xlsx::abrir(d / "u.xlsx");
  auto filas = libro::xlsx::filas(l, "Datos", 1, 1);
  ASSERT_EQ(filas.size(), 2u);
  EXPECT_EQ(filas[1].numero, LONG_MAX);
  EXPECT_EQ(filas[1].celdas.at(0), "x");
}

TEST(LibroHostil, TallaFalsaOBombaFallanSinInflarse) {
  prueba::Carpeta d;
  auto hoja = hostil::libro(hostil::hoja({R"(<c r="A4" t="inlineStr"><is><t>hola</t></is></c>)"}), true);
  auto corta = hoja;
  corta[5].tamano_dicho = 10;
  auto bomba_que_miente = hostil::bomba(32u << 20);
  bomba_que_miente[5].tamano_dicho = 1u << 20;
  struct Caso {
    std::vector<prueba::zip_crudo::Entrada> libro;
    const char* fallo;
  } casos[] = {
      // Claims past the bound, or past a hundredfold its compressed size, are
      // refused before inflating anything.
      {hostil::libro_de_talla_falsa(false), "sheet1.xml es demasiado grande"},
      {hostil::libro_de_talla_falsa(true), "styles.xml es demasiado grande"},
      {hostil::bomba(32u << 20), "sheet1.xml es demasiado grande"},
      // Data past the claimed size is damage, found without going further.
      {bomba_que_miente, "sheet1.xml está dañado"},
      {corta, "sheet1.xml está dañado"},
  };
  for (const auto& c : casos) {
    escribir(d / "t.xlsx", c.libro);
    std::string f = fallo_al_leer(d / "t.xlsx");
    EXPECT_EQ(f.rfind("No se pudo leer el libro", 0), 0u) << f;
    EXPECT_NE(f.find(c.fallo), std::string::npos) << f;
  }
  escribir(d / "t.xlsx", hoja);
  EXPECT_EQ(fallo_al_leer(d / "t.xlsx"), "");
}

TEST(LibroHostil, SeriesFueraDelRangoDeFechasSeLeenComoNumeros) {
  prueba::Carpeta d;
  std::vector<std::string> filas;
  for (const auto& s : hostil::SERIES_FUERA) filas.push_back(R"(<c r="A4" s="1"><v>)" + s + "</v></c>");
  for (const char* s : {"0.5", "1", "2958465.99999", "2958465.999999999"})
    filas.push_back(std::string(R"(<c r="A4" s="1"><v>)") + s + "</v></c>");
  escribir(d / "f.xlsx", hostil::libro(hostil::hoja(filas)));
  auto l = libro::xlsx::abrir(d / "f.xlsx");
  auto r = libro::xlsx::filas(l, "Datos", 4, 1);
  ASSERT_EQ(r.size(), filas.size());
  for (size_t i = 0; i < hostil::SERIES_FUERA.size(); ++i) {
    ASSERT_TRUE(r[i].celdas.at(0).is_number()) << hostil::SERIES_FUERA[i] << " " << r[i].celdas[0];
    EXPECT_EQ(r[i].celdas[0].get<double>(), std::stod(hostil::SERIES_FUERA[i]));
  }
  size_t n = hostil::SERIES_FUERA.size();
  EXPECT_EQ(r[n].celdas.at(0), "1899-12-31 12:00:00");  // a time of day alone
  EXPECT_EQ(r[n + 1].celdas.at(0), "1900-01-01 00:00:00");
  EXPECT_EQ(r[n + 2].celdas.at(0), "9999-12-31 23:59:59");
  // Rounds to the first second of the year 10000: no date either.
  EXPECT_TRUE(r[n + 3].celdas.at(0).is_number());

  using libro::xlsx::texto_fecha;
  EXPECT_EQ(texto_fecha(2957003.99999, true), "9999-12-31 23:59:59");
  EXPECT_FALSE(texto_fecha(2957004, true));
  EXPECT_FALSE(texto_fecha(-0.1, true));
  EXPECT_FALSE(texto_fecha(NAN, false));
}

// The bounds leave real workbooks alone: 100,000 rows of the kind a business
// keeps, written by the program itself, read back whole. Repeated rows
// compress far better than varied ones; both must read.
TEST(LibroHostil, CienMilFilasSeLeen) {
  prueba::Carpeta d;
  json man = json::parse(R"({"hojas": [{"nombre": "Movimientos", "cols": [{"k": "fecha"}, {"k": "monto", "tipo": "bs"},
      {"k": "cant", "tipo": "entero"}, {"k": "cliente", "tipo": "texto"}, {"k": "nota", "tipo": "texto"}]}]})");
  for (bool repetidas : {true, false}) {
    json filas = json::array();
    std::uint64_t x = 88172645463325252ull;
    for (long i = 0; i < 100000; ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::string nota = repetidas ? "Pago de la factura " + std::to_string(i) : std::to_string(x) + " " + std::to_string(x * 31);
      filas.push_back({{"fecha", "2025-01-" + std::to_string(10 + i % 20)}, {"monto", 1000.25 + static_cast<double>(i)},
                       {"cant", i % 50}, {"cliente", "Cliente " + std::to_string(repetidas ? i % 997 : x % 100000)},
                       {"nota", nota}});
    }
    json e = {{"config", json::object()}, {"hojas", {{"Movimientos", filas}}}};
    ASSERT_TRUE(libro::escribir(man, e, d / "cien.xlsx").first);
    json r = libro::leer(man, d / "cien.xlsx");
    ASSERT_EQ(r["hojas"]["Movimientos"].size(), 100000u);
    EXPECT_EQ(r["hojas"]["Movimientos"][99999], filas[99999]);
  }
}

}  // namespace
