// Writing whole workbooks: sheets, styles, order, Config, and the safe save.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pwd.h>
#include <zlib.h>

#include "libro/libro.h"
#include "libro/xlsx.h"
#include "carpeta_prueba.h"
#include "libro_prueba.h"

namespace {

using prueba::celda;
using prueba::manifiesto_ventas;

// Drops the part path of each pair from hojas_de and keeps the names in the order given, so one
// vector comparison checks both which sheets exist and their tab order.
std::vector<std::string> nombres(const std::string& ruta) {
  std::vector<std::string> out;
  for (auto& [n, p] : prueba::hojas_de(ruta)) out.push_back(n);
  return out;
}

// Writes one state under three forms of the manifest: without a panel, with a panel, and with an
// empty panel object. Only the manifest changes, so any difference in the tabs comes from it.
TEST(Escribir, OrdenDeHojasYHojaInicial) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  json e = libro::semilla(man);
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  EXPECT_EQ(nombres(d / "a.xlsx"), (std::vector<std::string>{"Ventas", "Gastos", "Config"}));
  // An empty "kpis" list still makes the panel object non-empty, and that is enough for a Panel
  // sheet, placed first.
  man["panel"] = json::parse(R"({"kpis": []})");
  ASSERT_TRUE(libro::escribir(man, e, d / "b.xlsx").first);
  EXPECT_EQ(nombres(d / "b.xlsx"), (std::vector<std::string>{"Panel", "Ventas", "Gastos", "Config"}));
  for (std::string r : {d / "a.xlsx", d / "b.xlsx"}) {
    auto hojas = prueba::hojas_de(r);
    // Exactly one tab may be marked as selected. Excel groups the sheets when several are, and an
    // edit then goes into the whole group.
    EXPECT_NE(prueba::parte(r, hojas[0].second).find("tabSelected=\"1\""), std::string::npos);
    for (size_t i = 1; i < hojas.size(); ++i)
      EXPECT_EQ(prueba::parte(r, hojas[i].second).find("tabSelected"), std::string::npos);
    // Asks the spreadsheet program to recalculate the formulas on opening, so no stored result has
    // to be right beforehand.
    EXPECT_NE(prueba::parte(r, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
  }
  // An empty panel object gives no Panel sheet.
  man["panel"] = json::object();
  ASSERT_TRUE(libro::escribir(man, e, d / "c.xlsx").first);
  EXPECT_EQ(nombres(d / "c.xlsx")[0], "Ventas");
}

// Writes a single row and checks it cell by cell. Rows 1 to 3 hold title, subtitle and header, so
// the data begins at row 4.
TEST(Escribir, EstilosYFormatosPorTipoDeColumna) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  // Adds a seventh column, G. Being marked editable 0, it must come out with neither number format
  // nor fill, unlike the white cells.
  man["hojas"][0]["cols"].push_back({{"k", "raro"}, {"tipo", "fecha"}, {"editable", 0}});
  json e = {{"config", json::object()},
            {"hojas", {{"Ventas", {{{"fecha", "=A1"}, {"monto", 1}, {"usd", 2}, {"cant", 3}, {"tasa", 4}, {"nota", 5}, {"raro", 6}}}}}}};
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  const std::string r = d / "a.xlsx";
  struct Caso { const char* ref; const char* formato; const char* relleno; };
  // Each entry gives a cell, its number format and its fill colour, where an empty string means
  // none is expected. Font colour and border are the same for the seven cells, so the loop checks
  // them with fixed values.
  for (Caso c : std::vector<Caso>{{"A4", "@", "FFFFFF"}, {"B4", "\"Bs \"#,##0.00", "FFFFFF"}, {"C4", "\"$\"#,##0.00", "FFFFFF"},
                                  {"D4", "0", "FFFFFF"}, {"E4", "#,##0.00", ""}, {"F4", "@", "FFFFFF"}, {"G4", "", ""}}) {
    auto x = celda(r, "Ventas", c.ref);
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(x.formato, c.formato);
    EXPECT_EQ(x.relleno, c.relleno);
    EXPECT_EQ(x.fuente, "16162A");
    EXPECT_TRUE(x.borde);
  }
  // A text that begins with "=" is stored as text, not as a formula.
  auto a4 = celda(r, "Ventas", "A4");
  EXPECT_EQ(a4.tipo, "inlineStr");
  EXPECT_FALSE(a4.formula);
  // Band: title in capitals from the name, empty subtitle; header of keys.
  auto a1 = celda(r, "Ventas", "A1");
  EXPECT_EQ(a1.valor, "VENTAS");
  EXPECT_EQ(a1.relleno, "115E59");
  EXPECT_EQ(a1.tam, 15);
  EXPECT_TRUE(a1.negrita);
  EXPECT_EQ(a1.sangria, 1);
  EXPECT_FALSE(celda(r, "Ventas", "A2").tipo.size());  // empty subtitle: no value
  // The band's fill must reach the last column even where the subtitle is empty; G is last only
  // because of the column added above.
  EXPECT_EQ(celda(r, "Ventas", "G2").relleno, "115E59");
  EXPECT_EQ(celda(r, "Gastos", "A1").valor, "Mis gastos");
  EXPECT_EQ(celda(r, "Gastos", "A2").valor, "del mes");
  auto b3 = celda(r, "Ventas", "B3");
  EXPECT_EQ(b3.valor, "monto");
  EXPECT_EQ(b3.relleno, "F0F6F6");
  EXPECT_EQ(b3.fuente, "115E59");
  EXPECT_EQ(b3.horizontal, "center");
  // With no panel in the manifest, Ventas is the first sheet and therefore sheet1.xml. The title's
  // merge has to follow the column count: seven columns give A1:G1.
  std::string xml = prueba::parte(r, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<mergeCell ref=\"A1:G1\"/>"), std::string::npos);
  EXPECT_NE(xml.find("topLeftCell=\"A4\""), std::string::npos);  // panes frozen at A4
  // The closing quote of the width is left out of the search, so a width written with a fraction,
  // such as 12.7, matches too.
  EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"12"), std::string::npos);
}

// The amounts identify the rows after the sort, which matters because the missing date and the
// null date both read back as an empty string: 5 is the row without the key, 2 the one with null.
TEST(Escribir, OrdenarPorFormaDeTextoSinTocarElEstado) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  // The first key decides and the second breaks ties: the two rows of 2025-02-01 are ordered by
  // "monto".
  man["hojas"][0]["ordenar"] = {"fecha", "monto"};
  json filas = json::parse(R"([
    {"fecha": "2025-02-01", "monto": 9.0}, {"fecha": "2024-12-31", "monto": 1},
    {"fecha": "2025-02-01", "monto": 10.0}, {"monto": 5}, {"fecha": null, "monto": 2}])");
  json e = {{"config", json::object()}, {"hojas", {{"Ventas", filas}}}};
  // A deep copy taken before the write. Sorting must happen on the writer's own copy of the rows,
  // since the caller goes on using its state.
  const json antes = e;
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  EXPECT_EQ(e, antes);
  json r = libro::leer(man, d / "a.xlsx")["hojas"]["Ventas"];
  std::vector<std::pair<std::string, double>> orden;
  for (auto& f : r) orden.emplace_back(f["fecha"], f["monto"]);
  // Missing sorts as empty text, null by its text form; 10.0 before 9.0 as texts.
  EXPECT_EQ(orden, (std::vector<std::pair<std::string, double>>{
                       {"", 5}, {"2024-12-31", 1}, {"2025-02-01", 10}, {"2025-02-01", 9}, {"", 2}}));
}

// Keys are ordered by their bytes, so capitals come before small letters: "Zeta" lands in row 4,
// ahead of "alfa" in row 5.
TEST(Escribir, HojaConfigOrdenadaConAyudas) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  // A configuration entry is key, value and help text. The state's "16" must win over the 12 given
  // here, while the help still comes from the manifest.
  man["config"].push_back({"iva", 12, "Otra ayuda"});
  json e = {{"config", {{"negocio", "x"}, {"Zeta", 1}, {"iva", "16"}, {"alfa", "=2"}}}, {"hojas", json::object()}};
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  const std::string r = d / "a.xlsx";
  std::vector<std::array<std::string, 3>> filas;
  for (int f = 4; f <= 7; ++f) {
    std::string s = std::to_string(f);
    // Columns A, B and C hold key, value and help; a key with no help in the manifest leaves C
    // empty.
    filas.push_back({celda(r, "Config", "A" + s).valor, celda(r, "Config", "B" + s).valor, celda(r, "Config", "C" + s).valor});
  }
  EXPECT_EQ(filas, (std::vector<std::array<std::string, 3>>{
                       {"Zeta", "1", ""}, {"alfa", "=2", ""}, {"iva", "16", "Otra ayuda"}, {"negocio", "x", "Nombre del negocio"}}));
  // Row 5 is "alfa", whose value "=2" must stay a text and not turn into a formula that shows 2.
  EXPECT_FALSE(celda(r, "Config", "B5").formula);
  EXPECT_EQ(celda(r, "Config", "B5").relleno, "FFFFFF");
  EXPECT_TRUE(celda(r, "Config", "A5").negrita);
  EXPECT_EQ(celda(r, "Config", "C6").fuente, "6B6B85");
  EXPECT_EQ(celda(r, "Config", "A1").valor, "CONFIGURACION");
}

// A manifest that cannot be used is reported by an exception, unlike a failed save, which comes
// back as a pair with false. The check has to come before the temporary file is created, hence the
// two file checks in the loop.
TEST(Escribir, ManifiestoInservibleFallaSinTocarArchivos) {
  prueba::Carpeta d;
  prueba::escribir(d / "a.xlsx", "viejo");
  // The base carries a block with a chart so that the cases have something to spoil. Each case
  // then changes one thing, such as "ventas" beside "Ventas", which clash because sheet names are
  // compared without regard to case.
  json base = manifiesto_ventas();
  base["panel"] = json::parse(R"({"bloques": [{"col": 1, "fila": 20, "titulo": "T",
                                   "grafico": {"tipo": "dona", "titulo": "G", "ancla": "H16"}}]})");
  std::vector<std::pair<const char*, std::function<void(json&)>>> casos = {
      {"panel sin nombre", [](json& m) { m.erase("nombre"); m["banda"] = "B"; }},
      {"columna sin k", [](json& m) { m["hojas"][0]["cols"][0].erase("k"); }},
      {"ancho que no es numero", [](json& m) { m["hojas"][0]["cols"][0]["w"] = "20"; }},
      {"color que no es color", [](json& m) { m["color"] = {"#115E59", "verde"}; }},
      {"un solo color", [](json& m) { m["color"] = {"#115E59"}; }},
      {"ancla que no es celda", [](json& m) { m["panel"]["bloques"][0]["grafico"]["ancla"] = "16H"; }},
      {"grafico sin titulo", [](json& m) { m["panel"]["bloques"][0]["grafico"].erase("titulo"); }},
      {"color de grafico", [](json& m) { m["panel"]["bloques"][0]["grafico"]["color"] = "rojo"; }},
      {"bloque sin fila", [](json& m) { m["panel"]["bloques"][0].erase("fila"); }},
      {"semana7 sin formula", [](json& m) { m["panel"]["bloques"][0]["generar"] = "semana7"; }},
      {"kpi corto", [](json& m) { m["panel"]["kpis"] = {{"a", "=1", "bs"}}; }},
      {"celda corta", [](json& m) { m["panel"]["celdas"] = {{"a"}}; }},
      {"hoja llamada config", [](json& m) { m["hojas"][1]["nombre"] = "CONFIG"; }},
      {"hojas repetidas", [](json& m) { m["hojas"][1]["nombre"] = "ventas"; }},
      {"nombre de hoja invalido", [](json& m) { m["hojas"][1]["nombre"] = "a/b"; }},
  };
  for (auto& [que, cambio] : casos) {
    // A fresh copy for each case, so that faults do not add up and hide which one caused the
    // exception.
    json m = base;
    cambio(m);
    // The state is seeded from the sound base and not from the spoiled copy, so the exception
    // cannot come from a seed that does not fit.
    EXPECT_THROW(libro::escribir(m, libro::semilla(base), d / "a.xlsx"), std::runtime_error) << que;
    EXPECT_EQ(prueba::leer(d / "a.xlsx"), "viejo") << que;
    EXPECT_FALSE(std::filesystem::exists(d / "a.xlsx.tmp")) << que;
  }
  // The same manifest without the fault writes; a chart colour with "#" is taken.
  base["panel"]["bloques"][0]["grafico"]["color"] = "#00FF00";
  // Shows that the base itself is accepted; otherwise the cases above could be throwing for a
  // fault they share.
  EXPECT_TRUE(libro::escribir(base, libro::semilla(base), d / "a.xlsx").first);
}

TEST(Escribir, ReemplazaElLibroYNoDejaTemporal) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  prueba::escribir(d / "datos.xlsx", "viejo");
  // A temporary file left by an interrupted save has the same name the next save uses. It must be
  // overwritten, not taken as a sign that a save is under way.
  prueba::escribir(d / "datos.xlsx.tmp", "resto de un fallo anterior");
  ASSERT_EQ(libro::escribir(man, libro::semilla(man), d / "datos.xlsx"), std::make_pair(true, std::string("guardado")));
  EXPECT_FALSE(std::filesystem::exists(d / "datos.xlsx.tmp"));
  EXPECT_NO_THROW(libro::xlsx::abrir(d / "datos.xlsx"));
}

// The raw deflate size of `datos` at `nivel`, with the zip writer's settings.
size_t desinflado(const std::string& datos, int nivel) {
  z_stream z{};
  // Negative window bits give raw deflate data without the zlib header and checksum, which is how
  // zip entries store it. With the header the sizes would never match.
  deflateInit2(&z, nivel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so a single call with Z_FINISH is enough to end
  // the stream.
  std::string out(deflateBound(&z, datos.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  size_t n = z.total_out;
  deflateEnd(&z);
  return n;
}

// The writer packs its zip at the fastest deflate level: the largest sheet's
// compressed size is what zlib's fastest level gives, not its default level.
// Without this a large write takes about twice as long.
TEST(Escribir, ComprimeAlNivelMasRapido) {
  // Walks the local headers of the zip, keeps the entry with the largest content, inflates it and
  // packs the same bytes again at two levels to see which one gives the stored size.
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  json e = libro::semilla(man);
  // Many rows make Ventas the largest part by far and give the two levels enough text to differ in
  // size.
  for (int i = 0; i < 2000; ++i) e["hojas"]["Ventas"].push_back({{"fecha", "2025-01-01"}, {"monto", i * 1.5}});
  ASSERT_TRUE(libro::escribir(man, e, d / "datos.xlsx").first);
  std::string z = prueba::leer(d / "datos.xlsx");
  // Zip numbers are little-endian. The casts to unsigned char matter: a plain char of 0xFF may be
  // -1 and would fill the high bits of the result.
  auto u16 = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(z[i]) | static_cast<unsigned char>(z[i + 1]) << 8); };
  auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
  size_t mayor = 0, comprimido = 0;
  std::string contenido;
  for (size_t i = z.find("PK\x03\x04"); i != std::string::npos; i = z.find("PK\x03\x04", i + 4)) {
    // Offset 8 is the compression method, where 8 means deflate, and offset 22 the uncompressed
    // size. This relies on sizes being in the local header; if they were left zero there, the
    // entry would be skipped and the size check after the loop would fail.
    if (u16(i + 8) != 8 || u32(i + 22) <= mayor) continue;
    mayor = u32(i + 22);
    comprimido = u32(i + 18);
    // The fixed header takes 30 bytes, followed by the name and the extra field. For
    // "xl/worksheets/sheet1.xml", 24 bytes, and no extra field, the data starts at i + 54.
    size_t ini = i + 30 + u16(i + 26) + u16(i + 28);
    std::string plano(mayor, '\0');
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = reinterpret_cast<Bytef*>(z.data() + ini);
    s.avail_in = static_cast<uInt>(comprimido);
    s.next_out = reinterpret_cast<Bytef*>(plano.data());
    s.avail_out = static_cast<uInt>(plano.size());
    ASSERT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    inflateEnd(&s);
    contenido = plano;
  }
  ASSERT_GT(mayor, 50000u);
  EXPECT_EQ(comprimido, desinflado(contenido, Z_BEST_SPEED));
  // Guards the comparison above: were both levels to give the same size, equality with the fastest
  // one would prove nothing.
  EXPECT_NE(comprimido, desinflado(contenido, Z_DEFAULT_COMPRESSION));
}

TEST(Escribir, LibroAbiertoEnLibreOfficeSeRechaza) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  prueba::escribir(d / "datos.xlsx", "bytes viejos");
  // LibreOffice leaves a file with this name pattern beside a document while it is open. Its
  // presence alone must stop the save, before the old bytes or a temporary file are touched.
  prueba::escribir(d / ".~lock.datos.xlsx#", ",usuario,equipo,15.12.2026 10:00,");
  auto r = libro::escribir(man, libro::semilla(man), d / "datos.xlsx");
  EXPECT_EQ(r, std::make_pair(false, std::string(libro::MSG_ABIERTO)));
  EXPECT_EQ(prueba::leer(d / "datos.xlsx"), "bytes viejos");
  EXPECT_FALSE(std::filesystem::exists(d / "datos.xlsx.tmp"));
  // The lock of another workbook in the folder does not matter.
  std::filesystem::remove(d / ".~lock.datos.xlsx#");
  prueba::escribir(d / ".~lock.otro.xlsx#", "x");
  EXPECT_TRUE(libro::escribir(man, libro::semilla(man), d / "datos.xlsx").first);
}

// A read-only folder refuses the write. The write runs in a child process
// that, when the tests run as root, first becomes an ordinary user (root
// ignores folder permissions).
TEST(Escribir, CarpetaDeSoloLecturaSeRechaza) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  const std::string dir = d / "solo";
  std::filesystem::create_directories(dir);
  prueba::escribir(dir + "/datos.xlsx", "bytes viejos");
  // The parent folder is opened to everyone so that the child, once it is an ordinary user, can
  // still pass through it to reach the read-only one.
  std::filesystem::permissions(d.ruta, std::filesystem::perms::all);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // Giving up root cannot be undone in the process, so it is done in a child and the test runner
  // keeps its own user.
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    if (geteuid() == 0) {
      passwd* nadie = getpwnam("nobody");
      // The group goes first, because after setuid the process may no longer change it. Code 3
      // marks a failed switch, apart from 1 for a wrong answer from the write.
      if (!nadie || setgid(nadie->pw_gid) != 0 || setuid(nadie->pw_uid) != 0) _exit(3);
    }
    auto r = libro::escribir(man, libro::semilla(man), dir + "/datos.xlsx");
    // Assertions made in the child would not reach the parent, so the result travels as an exit
    // code. _exit also skips destructors and exit handlers, which belong to the parent.
    _exit(r == std::make_pair(false, std::string(libro::MSG_ABIERTO)) ? 0 : 1);
  }
  int estado = 0;
  waitpid(hijo, &estado, 0);
  // Write permission is given back before any assertion that can end the test, so the folder can
  // be emptied afterwards.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0);
  EXPECT_EQ(prueba::leer(dir + "/datos.xlsx"), "bytes viejos");
  EXPECT_FALSE(std::filesystem::exists(dir + "/datos.xlsx.tmp"));
}

// Other failures give "<kind>: <the system's description>", the kind naming
// the cause in Spanish: a folder that is gone, and a full disk (the
// temporary file is a link to /dev/full, which refuses every write with
// ENOSPC).
TEST(Escribir, OtroFalloDaTipoYDescripcion) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  auto r = libro::escribir(man, libro::semilla(man), d / "no/existe/datos.xlsx");
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second, "No se encuentra: No such file or directory");

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no hay /dev/full";
  // The save opens its temporary file by name and follows the link, so its writes reach the full
  // device without filling a real disk.
  std::filesystem::create_symlink("/dev/full", d / "datos.xlsx.tmp");
  r = libro::escribir(man, libro::semilla(man), d / "datos.xlsx");
  EXPECT_FALSE(r.first);
  // rfind with position 0 is a "starts with" check, which leaves room for further detail after the
  // system's description.
  EXPECT_EQ(r.second.rfind("Disco lleno: No space left on device", 0), 0u) << r.second;
  EXPECT_FALSE(std::filesystem::exists(d / "datos.xlsx"));
}

}  // namespace

TEST(Escribir, TituloDeColumnaEnLaCabeceraYLecturaPorPosicion) {
  prueba::Carpeta d;
  json viejo = manifiesto_ventas();
  json man = viejo;
  // The headings differ from the keys "concepto" and "monto", so a reader that matched columns by
  // header text would lose these values.
  man["hojas"][1]["cols"][0]["titulo"] = "Concepto del gasto";
  man["hojas"][1]["cols"][1]["titulo"] = "Monto en Bs";
  man["hojas"][0]["cols"][1]["titulo"] = "";  // empty: the key stays
  man["hojas"][0]["cols"][2]["titulo"] = 7;   // not a text: the key stays
  json e = libro::semilla(man);
  e["hojas"]["Gastos"] = json::parse(R"([{"concepto": "Luz", "monto": 12.5}])");
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  EXPECT_EQ(celda(d / "a.xlsx", "Gastos", "A3").valor, "Concepto del gasto");
  EXPECT_EQ(celda(d / "a.xlsx", "Gastos", "B3").valor, "Monto en Bs");
  EXPECT_EQ(celda(d / "a.xlsx", "Ventas", "B3").valor, "monto");
  EXPECT_EQ(celda(d / "a.xlsx", "Ventas", "C3").valor, "usd");

  // The rows read back the same with or without the headings in the manifest,
  // and the same as a workbook written without them.
  ASSERT_TRUE(libro::escribir(viejo, e, d / "b.xlsx").first);
  // Crosses the two manifests with the two workbooks. Rows must come back under the keys whatever
  // row 3 says, so a heading can change without rewriting older files.
  json con = libro::leer(man, d / "a.xlsx");
  EXPECT_EQ(con["hojas"]["Gastos"], json::parse(R"([{"concepto": "Luz", "monto": 12.5}])"));
  EXPECT_EQ(con, libro::leer(viejo, d / "a.xlsx"));
  EXPECT_EQ(con, libro::leer(man, d / "b.xlsx"));
}
