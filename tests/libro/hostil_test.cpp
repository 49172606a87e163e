// The workbook reader against hostile workbooks: cut sheets, sizes the zip
// directory lies about, entries that inflate without end, rows past the last
// row of a spreadsheet, millions of shared strings and texts that expand in
// thousands of cells, and date serials outside the spreadsheet's range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "carpeta_prueba.h"
#include "comun/texto.h"
#include "hostil/corpus.h"
#include "libro/grandes_prueba.h"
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
}

// Rows past 1,048,576, the last row of a spreadsheet, are refused as a
// spreadsheet program refuses them; the last row itself reads.
TEST(LibroHostil, FilasDespuesDeLaUltimaDeExcelSeRechazan) {
  prueba::Carpeta d;
  const std::string x = R"(<c t="inlineStr"><is><t>x</t></is></c>)";
  const std::string rechazos[] = {
      hostil::HOJA_ULTIMA_FILA,
      hostil::CABEZA_HOJA + "<row r=\"1048577\">" + x + "</row>" + hostil::PIE_HOJA,
      hostil::CABEZA_HOJA + "<row r=\"4\">" + x + "</row><row r=\"1048577\"/>" + hostil::PIE_HOJA,
      hostil::CABEZA_HOJA + "<row r=\"1048576\">" + x + "</row><row>" + x + "</row>" + hostil::PIE_HOJA,
  };
  for (const auto& hoja : rechazos) {
    escribir(d / "u.xlsx", hostil::libro(hoja));
    EXPECT_EQ(fallo_al_leer(d / "u.xlsx"), "No se pudo leer el libro " + (d / "u.xlsx") +
                                               ": la hoja «Datos» tiene filas después de la 1.048.576, la última de "
                                               "una hoja de Excel")
        << hoja;
  }
  escribir(d / "u.xlsx", hostil::libro(hostil::CABEZA_HOJA + "<row r=\"1048576\">" + x + "</row>" + hostil::PIE_HOJA));
  json e = libro::leer(manifiesto(), d / "u.xlsx");
  EXPECT_EQ(e["hojas"]["Datos"], json::parse(R"([{"a": "x", "n": 0.0, "f": ""}])"));
}

// Memory is bounded, not how well a part compresses: a 57 MB sheet of long
// texts deflated about 121:1 and a 32 MiB sheet deflated far more read whole;
// a 1 GiB sheet is refused by its size alone (above).
TEST(LibroHostil, LaProporcionDeCompresionNoCuenta) {
  prueba::Carpeta d;
  using prueba::grandes::FILAS_LARGAS;
  escribir(d / "l.xlsx", prueba::grandes::libro_de_filas(FILAS_LARGAS, prueba::grandes::fila_larga));
  json man = manifiesto();
  json e = libro::leer(man, d / "l.xlsx");
  const json& filas = e["hojas"]["Datos"];
  ASSERT_EQ(filas.size(), FILAS_LARGAS);
  EXPECT_EQ(filas[0]["a"].get<std::string>().size(), 3160u);
  EXPECT_EQ(filas.back()["n"], static_cast<double>(FILAS_LARGAS + 3));

  escribir(d / "b.xlsx", hostil::bomba(32u << 20));
  e = libro::leer(man, d / "b.xlsx");
  EXPECT_GT(e["hojas"]["Datos"].size(), 300000u);
  EXPECT_EQ(e["hojas"]["Datos"][0], json::parse(R"({"a": "aaaaaaaaaaaaaaaaaaaa", "n": 1.0, "f": ""})"));
}

// A shared string is stored once: millions of them read, also the last. The
// text that cells expand into is bounded: one string of 1 MB in 12,000 cells
// (12 GB of text in the state) is refused before it takes the memory, while
// the same cells with 10 KB read.
TEST(LibroHostil, TextosCompartidosUnaVezYTextoExpandidoAcotado) {
  prueba::Carpeta d;
  using prueba::grandes::CABEZA_TEXTOS;
  prueba::zip_crudo::Entrada sst("xl/sharedStrings.xml", "");
  const std::uint64_t n = 3000000;
  sst.repetir = n + 2;
  sst.pieza = [n](std::uint64_t i) {
    if (i == 0) return CABEZA_TEXTOS;
    if (i == n + 1) return std::string("<si><t>_xD83D__xDE00_ último</t></si></sst>");
    return std::string("<si/>");
  };
  escribir(d / "v.xlsx", prueba::grandes::libro_de_filas(1, [](std::uint64_t) {
             return std::string(R"(<row r="4"><c t="s"><v>3000000</v></c><c t="s"><v>2999999</v></c><c t="s"><v>3000001</v></c></row>)");
           }, &sst));
  auto l = libro::xlsx::abrir(d / "v.xlsx");
  EXPECT_EQ(l.fin_textos.size(), n + 1);
  json e = libro::leer(manifiesto(), d / "v.xlsx");
  EXPECT_EQ(e["hojas"]["Datos"], json::parse(R"([{"a": "😀 último", "n": 0.0, "f": ""}])"));

  for (size_t largo : {size_t{1000000}, size_t{10000}}) {
    prueba::zip_crudo::Entrada uno("xl/sharedStrings.xml", CABEZA_TEXTOS + "<si><t>" + std::string(largo, 'a') + "</t></si></sst>");
    escribir(d / "t.xlsx", prueba::grandes::libro_de_filas(12000, [](std::uint64_t i) {
               return "<row r=\"" + std::to_string(i + 3) + "\"><c t=\"s\"><v>0</v></c></row>";
             }, &uno));
    std::string f = fallo_al_leer(d / "t.xlsx");
    if (largo == 1000000) {
      EXPECT_EQ(f, "No se pudo leer el libro " + (d / "t.xlsx") +
                       ": la hoja «Datos» lleva más datos de los que Cuadrix puede abrir (ocuparían más de 512 MB en "
                       "memoria); ábrelo en Excel y pasa parte de sus filas a otro libro");
    } else {
      EXPECT_EQ(f, "");
      EXPECT_EQ(libro::leer(manifiesto(), d / "t.xlsx")["hojas"]["Datos"].size(), 12000u);
    }
  }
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
      // Claims past the bound are refused before inflating anything.
      {hostil::libro_de_talla_falsa(false), "sheet1.xml es demasiado grande"},
      {hostil::libro_de_talla_falsa(true), "styles.xml es demasiado grande"},
      {hostil::bomba(300u << 20), "sheet1.xml es demasiado grande"},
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
