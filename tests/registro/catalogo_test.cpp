/*
 * Checks how the scan turns the folders under Plantillas into the catalogue, and how lista turns
 * the catalogue into cards. Each test writes manifests through the fixture, calls
 * registro::escanear, and then looks at the returned order, at the entries in registro::PLANTILLAS
 * or at what the scan printed. The scan has to come before lista and buscar, because the fixture
 * starts with empty tables. A bad manifest costs its own folder a printed line and leaves the
 * other templates in place.
 */
#include "registro/catalogo.h"

#include <filesystem>

#include "base_prueba.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using Catalogo = ConBase;

TEST_F(Catalogo, CreaLaCarpetaYEscaneaPorCodigo) {
  EXPECT_FALSE(std::filesystem::exists(casa / "Plantillas"));
  EXPECT_EQ(registro::escanear().size(), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(casa / "Plantillas"));

  for (const char* n : {"b", "A", "a", "é"}) plantilla(n, R"({"hojas":[]})");
  prueba::escribir(casa / "Plantillas/suelto.txt", "x");
  std::filesystem::create_directories(casa / "Plantillas/sin-manifiesto");
  CaptureStdout();
  auto& cat = registro::escanear();
  EXPECT_EQ(GetCapturedStdout(), "");  // a loose file and a folder without manifest say nothing
  // The order is that of the UTF-8 bytes, with no locale involved: A is 0x41, a is 0x61, b is 0x62
  // and é begins with 0xC3.
  EXPECT_EQ(cat.orden, (std::vector<std::string>{"A", "a", "b", "é"}));
}

TEST_F(Catalogo, IdRepetidoGanaLaUltimaEnElLugarDeLaPrimera) {
  plantilla("a", R"({"id":"caja","nombre":"Primera"})");
  plantilla("b", R"({"id":"otra"})");
  plantilla("c", R"({"id":"caja","nombre":"Segunda"})");
  // The null pointer stands for a manifest with no id at all. That and the four empty-like values
  // all fall back to the folder name, "d". Each turn rewrites the same manifest and scans again,
  // so the fixed list of three also shows that scans do not pile up entries.
  for (const char* id : std::initializer_list<const char*>{nullptr, "null", "\"\"", "false", "0"}) {
    std::string m = id ? std::string(R"({"id":)") + id + "}" : "{}";
    plantilla("d", m);
    auto& cat = registro::escanear();
    ASSERT_EQ(cat.orden, (std::vector<std::string>{"caja", "otra", "d"})) << m;
  }
  const auto* e = registro::PLANTILLAS.buscar("caja");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e->man)["nombre"], "Segunda");
  // The entry's folder changes along with its manifest: the place in the order comes from folder
  // a, everything else from folder c.
  EXPECT_EQ(e->dir, casa / "Plantillas/c");
}

TEST_F(Catalogo, ManifiestosIlegiblesImprimenSuLinea) {
  struct Caso {
    const char* carpeta;
    std::string bytes;
  };
  // Each case breaks one rule: broken JSON, a byte order mark, a root that is no object, a path
  // that climbs out of the folder, an absolute path, a drive letter, a slash in the id, and an
  // empty workbook name.
  const Caso malos[] = {
      {"json-roto", "{\"hojas\": ["},
      {"con-bom", "\xEF\xBB\xBF{\"hojas\":[]}"},
      {"arreglo", "[1,2]"},
      {"xlsx-sube", R"({"xlsx":"../fuera.xlsx"})"},
      {"xlsx-absoluto", R"({"xlsx":"/etc/datos.xlsx"})"},
      {"vista-unidad", R"({"vista":"C:\\v.html"})"},
      {"id-barra", R"({"id":"a/b"})"},
      {"xlsx-vacio", R"({"xlsx":""})"},
  };
  for (const auto& m : malos) plantilla(m.carpeta, m.bytes);
  plantilla("buena", R"({"hojas":[]})");
  CaptureStdout();
  auto& cat = registro::escanear();
  std::string salida = GetCapturedStdout();
  EXPECT_EQ(cat.orden, std::vector<std::string>{"buena"});
  for (const auto& m : malos)
    EXPECT_NE(salida.find(std::string("plantilla ilegible en ") + m.carpeta + ": "), std::string::npos)
        << m.carpeta << "\n" << salida;
  // Eight bad folders give eight lines, so "buena" prints nothing and no reason runs over a second
  // line.
  EXPECT_EQ(std::count(salida.begin(), salida.end(), '\n'), 8);
}

TEST_F(Catalogo, NombresDeCarpetaComoBytes) {
  namespace fs = std::filesystem;
  plantilla("caja\\chica", R"({"hojas":[]})");  // a backslash is a character on Linux
  plantilla("mal\xFFnombre", R"({"hojas":[]})");  // no UTF-8
  // A folder that is a link to a template kept elsewhere.
  prueba::escribir(casa / "fuera/real/plantilla.json", R"({"id":"enlazada"})");
  prueba::escribir(casa / "fuera/real/vista.html", "");
  fs::create_directories(casa / "Plantillas");
  fs::create_directory_symlink(casa / "fuera/real", casa / "Plantillas/enlace");
  CaptureStdout();
  auto& cat = registro::escanear();
  std::string salida = GetCapturedStdout();
  // The linked template goes by the id in its manifest, "enlazada", and not by the link's name,
  // "enlace".
  EXPECT_EQ(cat.orden, (std::vector<std::string>{"caja\\chica", "enlazada"}));
  EXPECT_EQ(registro::PLANTILLAS.buscar("caja\\chica")->vista, casa / "Plantillas/caja\\chica/vista.html");
  // The 0xFF byte is printed as U+FFFD (EF BF BD), which keeps the message itself valid UTF-8.
  EXPECT_EQ(salida, "plantilla ilegible en mal\xEF\xBF\xBDnombre: el nombre de la carpeta no es texto UTF-8\n");
  // The link's view, resolved, is what the window may show.
  EXPECT_EQ(registro::vistas_reales(),
            (std::vector<std::string>{fs::weakly_canonical(casa / "Plantillas/caja\\chica/vista.html"),
                                      fs::canonical(casa / "fuera/real/vista.html")}));
}

TEST_F(Catalogo, TarjetaConValoresPorDefecto) {
  plantilla("arqueo-caja", R"({"hojas":[{"nombre":"Dias","cols":[{"k":"id"}]}]})");
  registro::escanear();
  json l = registro::lista();
  ASSERT_EQ(l.size(), 1u);
  json esperado = {{"id", "arqueo-caja"},
                   {"nombre", "arqueo-caja"},
                   {"corto", "arqueo-caja"},
                   {"categoria", ""},
                   {"descripcion", ""},
                   {"icono", "📄"},
                   {"color", {"#115E59", "#2DD4BF"}},
                   {"version", "1.0"},
                   {"xlsx", casa / "Plantillas/arqueo-caja/datos.xlsx"},
                   {"tiene_datos", false}};
  EXPECT_EQ(l[0], esperado);
  EXPECT_EQ(l[0].dump(), esperado.dump());  // field order too
  EXPECT_EQ(registro::PLANTILLAS.buscar("arqueo-caja")->vista, casa / "Plantillas/arqueo-caja/vista.html");
  EXPECT_FALSE(registro::PLANTILLAS.buscar("arqueo-caja")->man->contains("nombre"));  // never filled in

  // The card's flag follows the file's presence, not its content, and lista notices it without
  // another scan.
  prueba::escribir(casa / "Plantillas/arqueo-caja/datos.xlsx", "x");
  EXPECT_EQ(registro::lista()[0]["tiene_datos"], true);
}

TEST_F(Catalogo, CortoCaeEnNombre) {
  plantilla("x", R"({"nombre":"Caja chica"})");
  plantilla("y", R"({"nombre":"Nombre","corto":"C","xlsx":"sub\\libro.xlsx"})");
  registro::escanear();
  json l = registro::lista();
  EXPECT_EQ(l[0]["corto"], "Caja chica");
  EXPECT_EQ(l[1]["corto"], "C");
  // In a manifest path the backslash is a separator and becomes "/", unlike in a folder name,
  // where it stays a character.
  EXPECT_EQ(l[1]["xlsx"], casa / "Plantillas/y/sub/libro.xlsx");
}

TEST_F(Catalogo, TarjetasPorCategoriaYNombreEstable) {
  plantilla("1", R"({"categoria":"caja","nombre":"B"})");
  plantilla("2", R"({"categoria":"Caja","nombre":"b"})");
  plantilla("3", R"({"nombre":"Z"})");
  plantilla("4", R"({"categoria":"Caja","nombre":"B"})");
  plantilla("5", R"({"categoria":"Caja","nombre":"B"})");
  registro::escanear();
  std::vector<std::string> ids;
  for (const auto& t : registro::lista()) ids.push_back(t["id"]);
  // Template 3 has an empty category and comes first. "Caja" sorts before "caja" because capitals
  // have lower bytes, which puts 1 last. Within "Caja", B precedes b, and the equal cards 4 and 5
  // keep their scan order.
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "4", "5", "2", "1"}));
}

TEST_F(Catalogo, CarpetaQueNoSePuedeCrearHaceFallarElEscaneo) {
  prueba::escribir(casa / "Plantillas", "soy un archivo");
  EXPECT_THROW(registro::escanear(), std::runtime_error);
}

TEST_F(Catalogo, BaseEsLaCarpetaDelEjecutable) {
  // Drops the base set by the fixture; with an empty one, the base is the running program's own
  // folder.
  registro::fijar_base("");
  EXPECT_EQ(registro::base(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

// A Panel formula that Excel would refuse keeps the template out of the
// catalogue, and the scan's line names its folder and where the formula is.
TEST_F(Catalogo, FormulaDelPanelQueExcelNoAdmite) {
  json man = json::parse(R"({"nombre": "Caja", "hojas": [], "panel": {"kpis": [["Total", "", "bs", "p"]]}})");
  man["panel"]["kpis"][0][1] = "=SUMIFS(A:A,B:B,\"" + std::string(256, 'x') + "\")";
  plantilla("caja", man.dump());
  // One character fewer than the formula above: 255 is the longest quoted text accepted, 256 the
  // first refused.
  man["panel"]["kpis"][0][1] = "=SUMIFS(A:A,B:B,\"" + std::string(255, 'x') + "\")";
  plantilla("buena", man.dump());
  testing::internal::CaptureStdout();
  auto& cat = registro::escanear();
  std::string salida = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cat.orden, std::vector<std::string>{"buena"});
  EXPECT_EQ(salida,
            "plantilla ilegible en caja: la fórmula del KPI «Total» del Panel tiene un texto entre comillas de más de "
            "255 caracteres, lo más que Excel admite en una fórmula.\n");
}
