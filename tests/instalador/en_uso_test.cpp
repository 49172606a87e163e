// Installing over a template that is installed and in use: the question before
// replacing it, its loaded state, saves running during the install, and the
// names the data store keeps for itself beside a workbook.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "instalar_prueba.h"
#include "libro/libro.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;
using prueba::manifiesto;
using prueba::Pieza;
using prueba::todo_en;

namespace {

const std::string COLS_V1 = R"("hojas":[{"nombre":"Datos","cols":[{"k":"id","tipo":"entero"},{"k":"nota"}]}])";
// The same columns, the second one renamed.
const std::string COLS_V2 = R"("hojas":[{"nombre":"Datos","cols":[{"k":"id","tipo":"entero"},{"k":"detalle"}]}])";

std::string man_caja(const std::string& cols, const std::string& resto = "") {
  return R"({"id":"caja","nombre":"Caja chica",)" + cols + resto + "}";
}

std::vector<std::pair<std::string, std::string>> pares(const std::vector<instalador::Reemplazo>& r) {
  std::vector<std::pair<std::string, std::string>> p;
  for (const auto& x : r) p.emplace_back(x.id, x.nombre);
  return p;
}

// The rows of sheet Datos in the workbook the catalogue gives `id`, read with
// the manifest now on disk.
json filas_en_disco(const std::string& id) {
  const registro::Entrada* e = registro::PLANTILLAS.buscar(id);
  if (!e) return "no está en el catálogo";
  return libro::leer(*e->man, e->xlsx)["hojas"]["Datos"];
}

}  // namespace

TEST_F(Instalar, PreguntaAntesDeReemplazarYSinTenerElCerrojo) {
  plantilla("caja", man_caja(COLS_V1));
  prueba::escribir(en("caja/vista.html"), "VISTA VIEJA");
  prueba::escribir(en("caja/datos.xlsx"), "MIS DATOS");
  // A folder whose manifest gives another id: a package template of the
  // folder's name replaces it too.
  plantilla("vieja", R"({"id":"otro","nombre":"Otro","hojas":[]})");
  std::string p = zip({{"caja/plantilla.json", manifiesto("caja", R"(,"nombre":"Caja del paquete")")},
                       {"caja/vista.html", "VISTA NUEVA"},
                       {"caja/datos.xlsx", "PAQUETE"},
                       {"caja/img/logo.png", "png"},
                       {"vieja/plantilla.json", manifiesto("vieja")},
                       {"nueva/plantilla.json", manifiesto("nueva")}});

  std::vector<std::vector<instalador::Reemplazo>> preguntas;
  bool cerrojo_libre = false;
  auto responder = [&](bool si) {
    return [&, si](const std::vector<instalador::Reemplazo>& r) {
      preguntas.push_back(r);
      // Another thread can take the registry meanwhile: the user's time holds nothing.
      std::thread([&] {
        if (registro::cerrojo().try_lock()) {
          cerrojo_libre = true;
          registro::cerrojo().unlock();
        }
      }).join();
      return si;
    };
  };

  const auto antes = todo_en(casa / "Plantillas");
  EXPECT_EQ(instalador::instalar(p, responder(false)), (json{{"ok", false}, {"cancelado", true}}));
  EXPECT_EQ(todo_en(casa / "Plantillas"), antes);  // nothing written, not even the new template
  EXPECT_EQ(prueba::leer(en("caja/vista.html")), "VISTA VIEJA");
  EXPECT_FALSE(fs::exists(casa / "Respaldos"));
  ASSERT_EQ(preguntas.size(), 1u);  // one question for the whole package, by the installed names
  EXPECT_EQ(pares(preguntas[0]), (std::vector<std::pair<std::string, std::string>>{{"caja", "Caja chica"},
                                                                                    {"otro", "Otro"}}));
  EXPECT_TRUE(cerrojo_libre);

  json r = instalador::instalar(p, responder(true));
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(r["puestas"].size(), 3u);
  EXPECT_EQ(prueba::leer(en("caja/vista.html")), "VISTA NUEVA");
  EXPECT_EQ(prueba::leer(en("caja/datos.xlsx")), "MIS DATOS");
  EXPECT_EQ(prueba::leer(en("nueva/plantilla.json")), manifiesto("nueva"));

  // A package that replaces nothing asks nothing.
  preguntas.clear();
  r = instalador::instalar(zip({{"fresca/plantilla.json", manifiesto("fresca")}}, "fresca.zip"), responder(false));
  EXPECT_EQ(r["ok"], true) << r;
  EXPECT_TRUE(preguntas.empty());
}

TEST_F(Instalar, UnaActualizacionSobreLaPlantillaCargadaConservaSusDatos) {
  // The update renames a column (same place) and, in the second case, also
  // moves the workbook to a new name.
  for (const std::string xlsx : {"", R"(,"xlsx":"caja 2.xlsx")"}) {
    SCOPED_TRACE(xlsx);
    fs::remove_all(casa / "Plantillas");
    fs::remove_all(casa / "Respaldos");
    registro::ESTADOS.clear();
    registro::ULTIMO.clear();
    plantilla("caja", man_caja(COLS_V1));
    registro::escanear();
    json s = registro::fila_guardar("caja", "Datos", json{{"id", 1}, {"nota", "mío"}});
    ASSERT_EQ(s["guardado"]["ok"], true) << s;

    json r = instalador::instalar(zip({{"caja/plantilla.json", man_caja(COLS_V2, xlsx)}}));
    ASSERT_EQ(r["ok"], true) << r;

    // The next call reads the workbook again with the new manifest.
    const json una = json::parse(R"([{"id":1,"detalle":"mío"}])");
    EXPECT_EQ(registro::estado("caja")["hojas"]["Datos"], una);
    s = registro::fila_guardar("caja", "Datos", json{{"id", 2}, {"detalle", "otra"}});
    EXPECT_EQ(s["guardado"]["ok"], true) << s;
    EXPECT_EQ(filas_en_disco("caja"), json::parse(R"([{"id":1,"detalle":"mío"},{"id":2,"detalle":"otra"}])"));
  }
}

TEST_F(Instalar, UnCambioDeFueraAntesDeInstalarNoSePisa) {
  // The template is loaded with nothing unsaved; then the workbook is saved in
  // a spreadsheet program, and an update comes.
  plantilla("caja", man_caja(COLS_V1));
  registro::escanear();
  ASSERT_EQ(registro::fila_guardar("caja", "Datos", json{{"id", 1}, {"nota", "mío"}})["guardado"]["ok"], true);
  json de_fuera = json::parse(R"({"config":{},"hojas":{"Datos":[{"id":1,"nota":"cambiada fuera"}]}})");
  ASSERT_TRUE(libro::escribir(json::parse(man_caja(COLS_V1)), de_fuera, en("caja/datos.xlsx")).first);

  json r = instalador::instalar(zip({{"caja/plantilla.json", man_caja(COLS_V2)}}));
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(registro::estado("caja")["hojas"]["Datos"], json::parse(R"([{"id":1,"detalle":"cambiada fuera"}])"));
  for (const auto& n : todo_en(en("caja"))) EXPECT_EQ(n.find("cambios de fuera"), std::string::npos) << n;
}

TEST_F(Instalar, LosGuardadosDuranteUnaInstalacionNoSePierden) {
  // An update that moves the workbook to a new name, with enough files that
  // saves of the same template run while they are extracted.
  plantilla("caja", man_caja(COLS_V1));
  registro::escanear();
  ASSERT_EQ(registro::fila_guardar("caja", "Datos", json{{"id", 1}, {"nota", "antes"}})["guardado"]["ok"], true);
  std::vector<Pieza> piezas = {{"caja/plantilla.json", man_caja(COLS_V1, R"(,"xlsx":"caja 2.xlsx")")},
                               {"caja/caja 2.xlsx", "EL LIBRO DEL PAQUETE"}};
  for (int i = 0; i < 1500; ++i) piezas.push_back({"caja/img/" + std::to_string(i) + ".txt", std::to_string(i)});
  std::string p = zip(piezas);

  std::atomic<bool> instalando{true};
  std::vector<json> confirmadas = {json{{"id", 1}, {"nota", "antes"}}};
  std::string fallo;
  std::thread guardar([&] {
    try {
      for (int k = 2; instalando || k < 6; ++k) {
        json fila{{"id", k}, {"nota", "fila " + std::to_string(k)}};
        if (registro::fila_guardar("caja", "Datos", fila)["guardado"]["ok"] == true) confirmadas.push_back(fila);
      }
    } catch (const std::exception& e) {
      fallo = e.what();
    }
  });
  json r = instalador::instalar(p);
  instalando = false;
  guardar.join();
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(fallo, "");

  // Every acknowledged row is in the state and in the workbook the new manifest names.
  EXPECT_EQ(registro::PLANTILLAS.buscar("caja")->xlsx, en("caja/caja 2.xlsx"));
  json en_disco = filas_en_disco("caja"), en_memoria = registro::estado("caja")["hojas"]["Datos"];
  for (const auto& f : confirmadas) {
    auto esta = [&](const json& filas) { return std::find(filas.begin(), filas.end(), f) != filas.end(); };
    EXPECT_TRUE(esta(en_disco)) << f;
    EXPECT_TRUE(esta(en_memoria)) << f;
  }
  EXPECT_EQ(en_disco.size(), confirmadas.size());
  std::printf("[ guardados ] %zu filas confirmadas durante la instalación\n", confirmadas.size() - 1);
}

TEST_F(Instalar, NingunaEntradaTomaUnNombreQueUsaElAlmacen) {
  // Two templates: the workbook beside the manifest, and one in a subfolder.
  plantilla("caja", man_caja(COLS_V1));
  std::string p = zip({
      {"caja/plantilla.json", man_caja(COLS_V1)},
      {"caja/.~lock.datos.xlsx#/x", "una carpeta con el nombre del archivo de bloqueo"},
      {"caja/datos.xlsx.tmp/x", "una carpeta donde el almacén escribe"},
      {"caja/datos.xlsx/x", "una carpeta con el nombre del libro"},
      {"caja/datos (cambios de fuera 2024-01-01 10.00).xlsx/x", "una carpeta con el nombre de una copia"},
      {"caja/a/.~lock.b.xlsx#/c", "un archivo de bloqueo a cualquier profundidad"},
      {"caja/a/.~lock.c.xlsx#", "otro"},
      {"caja/vista.html.cx-parcial", "un nombre de archivo a medias"},
      {"caja/a/bien.txt", "bien"},
      {"sub/plantilla.json", R"({"id":"sub",)" + COLS_V1 + R"(,"xlsx":"libros/libro.xlsx"})"},
      {"sub/libros", "un archivo donde va la carpeta del libro"},
      {"sub/libros/leeme.txt", "bien"},
      {"sub/libros/libro.xlsx.tmp/x", "una carpeta donde el almacén escribe"},
  });
  json r = instalador::instalar(p);
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(todo_en(en("caja")), (std::set<std::string>{"plantilla.json", "a", "a/bien.txt"}));
  EXPECT_EQ(todo_en(en("sub")), (std::set<std::string>{"plantilla.json", "libros", "libros/leeme.txt"}));
  // Saving works, again and again.
  for (const char* id : {"caja", "sub"}) {
    for (int k = 1; k <= 2; ++k) {
      json s = registro::fila_guardar(id, "Datos", json{{"id", k}, {"nota", "x"}});
      EXPECT_EQ(s["guardado"]["ok"], true) << id << " " << s["guardado"];
    }
  }
}
