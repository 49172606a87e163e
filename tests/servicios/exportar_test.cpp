/*
 * Checks the CSV export of a template's sheets by comparing the written files byte by byte. The
 * fixture gives each test a scanned template; a test then puts rows straight into the loaded
 * state, calls app::exportar_csv and reads the file back from the Exportado folder. Failures come
 * in two kinds: a sheet name that cannot be used is answered with ok false, while an unknown
 * template, an unreadable number or a locked file throws. On both paths the tests check that
 * nothing new is written or that the earlier export stays as it was.
 */
#include "servicios/exportar.h"

#include <filesystem>

#include "registro/base_prueba.h"
#include "registro/datos.h"

namespace fs = std::filesystem;

namespace {

// The UTF-8 byte order mark. The expected texts start with it, so a file written without it fails
// the comparison.
const char* const BOM = "\xEF\xBB\xBF";

// The row under "ejemplo" seeds the first workbook, so Días has something to export before a test
// sets rows of its own. The other two sheets start empty.
const char* MANIFIESTO = R"({
  "hojas": [
    {"nombre": "Días", "cols": [{"k": "monto", "tipo": "bs"}, {"k": "cant", "tipo": "entero"}, {"k": "nota"}]},
    {"nombre": "Tipos", "cols": [{"k": "m", "tipo": "bs"}, {"k": "u", "tipo": "usd"}, {"k": "n", "tipo": "num"},
                                 {"k": "t", "tipo": "texto"}, {"k": "e", "tipo": "entero"},
                                 {"k": "s"}, {"k": "r", "tipo": "fecha"}]},
    {"nombre": "ÉXITO", "cols": [{"k": "a"}, {"k": "b", "tipo": "bs"}]}
  ],
  "ejemplo": {"hojas": {"Días": [{"monto": 150, "cant": 2, "nota": "pagado"}]}}
})";

}  // namespace

class Exportar : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    plantilla("arqueo-caja", MANIFIESTO);
    // The template must be on disk before this call, since the catalogue holds what the last scan
    // found.
    registro::escanear();
  }
  std::string salida() { return casa / "Exportado"; }
  std::string csv(const std::string& nombre) { return casa / ("Exportado/" + nombre); }
  // Puts `f` as the live rows of sheet `hoja`, without writing the workbook.
  void filas(const std::string& hoja, json f) { registro::cargar("arqueo-caja")["hojas"][hoja] = std::move(f); }
  // A missing folder gives an empty list instead of an exception, because the iterator reports
  // through ec. The directory order is unspecified, so a test expecting several names would have
  // to sort them first.
  std::vector<std::string> archivos_de_salida() {
    std::vector<std::string> r;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(prueba::ruta_u8(salida()), ec)) r.push_back(prueba::texto_u8(e.path().filename()));
    return r;
  }
};

TEST_F(Exportar, EscribeLaHojaByteAByteYReemplazaLaAnterior) {
  // Never opened in this run: the export loads it and writes its first workbook.
  json r = app::exportar_csv("arqueo-caja", "Días");
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["ruta"], csv("arqueo-caja-días.csv"));
  EXPECT_TRUE(fs::exists(casa / "Plantillas/arqueo-caja/datos.xlsx"));
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-días.csv")),
            std::string(BOM) + "monto;cant;nota\r\n150,00;2;pagado\r\n");

  // A second export replaces the first whole, rows in the state's order.
  prueba::escribir(csv("arqueo-caja-días.csv"), std::string(5000, 'x'));
  filas("Días", json::parse(R"([{"monto": 7, "cant": 1, "nota": "b"}, {"monto": 150, "cant": 2, "nota": "a"}])"));
  r = app::exportar_csv("arqueo-caja", "Días");
  ASSERT_EQ(r["ok"], true) << r.dump();
  // The 5000 bytes put there before are longer than the new content, so a write that did not
  // truncate would leave a visible tail.
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-días.csv")),
            std::string(BOM) + "monto;cant;nota\r\n7,00;1;b\r\n150,00;2;a\r\n");
  // A single name also shows that no temporary file stays beside the export.
  EXPECT_EQ(archivos_de_salida(), std::vector<std::string>{"arqueo-caja-días.csv"});
}

// The bs, usd and num columns get two decimals, rounded from the double's binary value: 1.005 is
// stored slightly low and gives 1,00, 2.675 gives 2,67, and the exact tie 0.125 goes to the even
// digit, 0,12. Empty, null and missing values become 0,00 there, ="" in texto and nothing in the
// other columns. A texto value is written as a formula, ="00123", so a spreadsheet keeps its
// leading zeros.
TEST_F(Exportar, CadaTipoDeColumnaTieneSuFormato) {
  // Columns: m bs, u usd, n num, t texto, e entero, s without tipo, r an unknown tipo.
  struct Caso {
    const char* fila;
    const char* linea;
  } casos[] = {
      {R"({"m": 1234.5, "u": 1.005, "n": "12.5", "t": "00123", "e": 7, "s": "x", "r": 7.0})",
       R"(1234,50;1,00;12,50;="00123";7;x;7.0)"},
      {R"({"m": -3, "u": 0.125, "n": 2.675, "t": "", "e": "", "s": "", "r": true})",
       R"(-3,00;0,12;2,67;="";;;True)"},
      {R"({"m": "", "u": null, "n": false, "t": 7, "e": 7.0, "s": 3})", R"(0,00;0,00;0,00;="7";7.0;3;)"},
      {R"({"m": 0, "u": " -2.5e1 ", "n": true, "t": null, "e": null, "s": null, "r": null})",
       R"(0,00;-25,00;1,00;="";;;)"},
      {R"({})", R"(0,00;0,00;0,00;="";;;)"},
  };
  json rows = json::array();
  std::string esperado = std::string(BOM) + "m;u;n;t;e;s;r\r\n";
  for (const Caso& c : casos) {
    rows.push_back(json::parse(c.fila));
    esperado += std::string(c.linea) + "\r\n";
  }
  filas("Tipos", rows);
  json r = app::exportar_csv("arqueo-caja", "Tipos");
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-tipos.csv")), esperado);
}

// Two layers of quoting meet in texto. The value first becomes a formula with its quotes doubled,
// so dijo "hola" turns into ="dijo ""hola"""; then the whole field is quoted and those quotes are
// doubled again. Line breaks leave the formula's string as CHAR(13) and CHAR(10), while column s
// keeps them raw inside its quotes. A comma needs no protection, because the separator is the
// semicolon.
TEST_F(Exportar, TextoConSeparadorComillasOSaltoVaEntreComillas) {
  // Columns: m bs, u usd, n num, t texto, e entero, s without tipo, r an unknown tipo.
  struct Caso {
    const char* t;
    const char* s;
    const char* linea;
  } casos[] = {
      {"Pan; torta y \"golfeados\"", "a;b",
       "0,00;0,00;0,00;\"=\"\"Pan; torta y \"\"\"\"golfeados\"\"\"\"\"\"\";;\"a;b\";"},
      {"dijo \"hola\"", "dijo \"hola\"", "0,00;0,00;0,00;\"=\"\"dijo \"\"\"\"hola\"\"\"\"\"\"\";;\"dijo \"\"hola\"\"\";"},
      {"línea\r\nnueva", "a\nb", "0,00;0,00;0,00;\"=\"\"línea\"\"&CHAR(13)&CHAR(10)&\"\"nueva\"\"\";;\"a\nb\";"},
      {"\n\"", "\r", "0,00;0,00;0,00;\"=CHAR(10)&\"\"\"\"\"\"\"\"\";;\"\r\";"},
      // Nothing to protect: written as always.
      {"a, b 'c'", "x,y", "0,00;0,00;0,00;=\"a, b 'c'\";;x,y;"},
  };
  json rows = json::array();
  std::string esperado = std::string(BOM) + "m;u;n;t;e;s;r\r\n";
  for (const Caso& c : casos) {
    // Only t and s are given, so m, u and n fall to 0,00 while e and r stay empty.
    rows.push_back({{"t", c.t}, {"s", c.s}});
    esperado += std::string(c.linea) + "\r\n";
  }
  filas("Tipos", rows);
  ASSERT_EQ(app::exportar_csv("arqueo-caja", "Tipos")["ok"], true);
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-tipos.csv")), esperado);
}

// A sheet without rows still gets its header line. The file name must lower É to é, which a
// conversion of ASCII letters alone would leave unchanged.
TEST_F(Exportar, HojaSinFilasYNombreConMayusculaAcentuada) {
  json r = app::exportar_csv("arqueo-caja", "ÉXITO");
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["ruta"], csv("arqueo-caja-éxito.csv"));
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-éxito.csv")), std::string(BOM) + "a;b\r\n");
}

// The match with the manifest is exact in case and accents: días is refused although Días exists.
// Values that are not strings get the same answer rather than a type error.
TEST_F(Exportar, HojaQueElManifiestoNoNombraSeContestaSinEscribir) {
  for (const json& hoja : {json("dias"), json("Dias"), json("días"), json(""), json(5), json(nullptr)}) {
    json r = app::exportar_csv("arqueo-caja", hoja);
    EXPECT_EQ(r.dump(), R"({"ok":false,"error":"hoja desconocida"})") << hoja.dump();
  }
  // The refusal comes before the output folder is created.
  EXPECT_FALSE(fs::exists(salida()));
}

TEST_F(Exportar, PlantillaDesconocidaFallaLaLlamada) {
  try {
    app::exportar_csv("nada", "Días");
    FAIL() << "no fallo";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "plantilla desconocida: nada");
  }
  EXPECT_FALSE(fs::exists(salida()));
}

// Text numbers take a point as decimal mark, so 12,5 fails. Blanks alone fail too, though an empty
// string counts as zero, and 1e400 is beyond the range of a double.
TEST_F(Exportar, NumeroIlegibleFallaLaLlamadaYDejaLaExportacionAnterior) {
  ASSERT_EQ(app::exportar_csv("arqueo-caja", "Días")["ok"], true);
  const std::string antes = prueba::leer(csv("arqueo-caja-días.csv"));
  for (const json& malo : {json("12,5"), json("abc"), json("  "), json("inf"), json("0x10"), json("1e"),
                          json("."), json("1e400"), json::array({1}), json::object()}) {
    // A good row goes before the bad one: the error must name row 2, counted from 1 without the
    // header, and a file written row by row would already have changed by then.
    filas("Días", json::array({{{"monto", 1}, {"cant", 1}}, {{"monto", malo}, {"cant", 2}}}));
    try {
      app::exportar_csv("arqueo-caja", "Días");
      ADD_FAILURE() << "no fallo con " << malo.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("columna monto (fila 2)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(prueba::leer(csv("arqueo-caja-días.csv")), antes);
  }
  EXPECT_EQ(archivos_de_salida(), std::vector<std::string>{"arqueo-caja-días.csv"});
}

TEST_F(Exportar, ExportacionAbiertaEnLaHojaDeCalculoFallaSinTocarla) {
  ASSERT_EQ(app::exportar_csv("arqueo-caja", "Días")["ok"], true);
  const std::string antes = prueba::leer(csv("arqueo-caja-días.csv"));
  prueba::escribir(csv(".~lock.arqueo-caja-días.csv#"), "x");
  // The rows change while the lock file is there, so a write that ignored the lock would show in
  // the comparison below.
  filas("Días", json::array());
  EXPECT_THROW(app::exportar_csv("arqueo-caja", "Días"), std::runtime_error);
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-días.csv")), antes);
  ASSERT_TRUE(fs::remove(prueba::ruta_u8(csv(".~lock.arqueo-caja-días.csv#"))));
  ASSERT_EQ(app::exportar_csv("arqueo-caja", "Días")["ok"], true);
  EXPECT_EQ(prueba::leer(csv("arqueo-caja-días.csv")), std::string(BOM) + "monto;cant;nota\r\n");
}

TEST_F(Exportar, NombreDeHojaQueSaldriaDeLaCarpetaSeRechaza) {
  // Loaded with a sound manifest; the new one names sheets no workbook could
  // hold, so the state stays as loaded and only the export sees the names.
  registro::estado("arqueo-caja");
  // The explicit length 3 keeps the zero byte inside the last name; built from the literal alone,
  // it would end after the a.
  const std::string malos[] = {"../../fuera", "a/b", "a\\b", "..", std::string("a\0b", 3)};
  json man = json::parse(MANIFIESTO);
  for (const auto& n : malos) man["hojas"].push_back({{"nombre", n}, {"cols", {{{"k", "a"}}}}});
  plantilla("arqueo-caja", man.dump());
  registro::escanear();
  for (const auto& n : malos) {
    json r = app::exportar_csv("arqueo-caja", n);
    EXPECT_EQ(r["ok"], false) << json(n).dump();
    // The names are in the manifest by now, so the refusal must be about the file name and not
    // about an unknown sheet.
    EXPECT_NE(r.value("error", "").find("no sirve como nombre de archivo"), std::string::npos) << r.dump();
  }
  EXPECT_TRUE(archivos_de_salida().empty());
  EXPECT_FALSE(fs::exists(casa / "fuera.csv"));
}
