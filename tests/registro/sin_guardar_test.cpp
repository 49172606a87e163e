// Changes that could not reach the workbook go to an unsaved copy in the
// template's backup folder, and the launcher hears where it is.
#include "registro/sin_guardar.h"

#include <filesystem>
#include <regex>

#include "base_prueba.h"
#include "libro/libro.h"
#include "registro/respaldos.h"

namespace fs = std::filesystem;

namespace {

const char* MANIFIESTO = R"({"id": "Caja_1", "nombre": "Caja chica", "hojas": [{"nombre": "Datos",
  "cols": [{"k": "id", "tipo": "entero"}, {"k": "nota", "tipo": "texto"}]}]})";

class SinGuardar : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    plantilla("caja", MANIFIESTO);
    registro::escanear();
  }
  std::string libro() { return casa / "Plantillas/caja/datos.xlsx"; }
  std::string candado() { return casa / "Plantillas/caja/.~lock.datos.xlsx#"; }
  json notas(const std::string& ruta) {
    json r = json::array();
    const json leido = libro::leer(json::parse(MANIFIESTO), ruta);
    for (const auto& f : leido["hojas"]["Datos"]) r.push_back(f["nota"]);
    return r;
  }
};

TEST_F(SinGuardar, SoltarConElGuardadoBloqueadoDejaUnaCopiaYLeeDeNuevo) {
  registro::estado("Caja_1");
  prueba::escribir(candado(), ",otra,persona;");
  for (const char* n : {"uno", "dos"}) registro::fila_guardar("Caja_1", "Datos", {{"nota", n}});
  ASSERT_EQ(notas(libro()), json::array());

  std::string copia = registro::soltar("Caja_1");
  ASSERT_NE(copia, "");
#ifdef _WIN32
  const std::string S = "\\\\";  // the system's separator, as a pattern
#else
  const std::string S = "/";
#endif
  EXPECT_TRUE(std::regex_match(copia, std::regex(".*" + S + "Respaldos" + S + "%43aja%5F1" + S +
                                                 "datos \\(sin guardar \\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}\\.\\d{2}\\)\\.xlsx")))
      << copia;
  EXPECT_EQ(notas(copia), json({"uno", "dos"}));
  EXPECT_FALSE(fs::exists(copia + ".tmp"));
  // The state went: the next call reads the workbook as it is on disk.
  EXPECT_FALSE(registro::ESTADOS.count("Caja_1"));
  EXPECT_EQ(registro::estado("Caja_1")["hojas"]["Datos"], json::array());

  // The launcher hears of it, for the rest of the run; the record is gone.
  json a = registro::avisos_sin_guardar();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["id"], "Caja_1");
  EXPECT_EQ(a[0]["nombre"], "Caja chica");
  EXPECT_EQ(a[0]["ruta"], copia);
  EXPECT_TRUE(std::regex_match(a[0]["fecha"].get<std::string>(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})")));
  EXPECT_FALSE(fs::exists(casa / "Respaldos/.sin-guardar.json"));
  EXPECT_EQ(registro::avisos_sin_guardar(), a);

  // Written normally, soltar leaves no copy.
  fs::remove(candado());
  registro::fila_guardar("Caja_1", "Datos", {{"nota", "tres"}});
  EXPECT_EQ(registro::soltar("Caja_1"), "");
  EXPECT_EQ(notas(libro()), json({"tres"}));
  EXPECT_EQ(registro::avisos_sin_guardar().size(), 1u);
}

TEST_F(SinGuardar, EmpezarDeNuevoConElGuardadoBloqueadoGuardaAntesLoNoEscrito) {
  registro::estado("Caja_1");
  registro::fila_guardar("Caja_1", "Datos", {{"nota", "escrita"}});
  prueba::escribir(candado(), ",otra,persona;");
  registro::fila_guardar("Caja_1", "Datos", {{"nota", "sin escribir"}});
  registro::reiniciar("Caja_1");

  json a = registro::avisos_sin_guardar();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(notas(a[0]["ruta"]), json({"escrita", "sin escribir"}));
  EXPECT_EQ(registro::ESTADOS.at("Caja_1")["hojas"]["Datos"], json::array());
}

TEST_F(SinGuardar, SoltarNoPisaUnLibroGuardadoFueraDelPrograma) {
  registro::estado("Caja_1");
  registro::fila_guardar("Caja_1", "Datos", {{"nota", "del programa"}});
  // A spreadsheet program saves the workbook with a row of its own.
  json st = registro::ESTADOS.at("Caja_1");
  st["hojas"]["Datos"].push_back({{"id", 2}, {"nota", "de fuera"}});
  ASSERT_TRUE(libro::escribir(json::parse(MANIFIESTO), st, libro() + ".fuera.xlsx").first);
  fs::rename(libro() + ".fuera.xlsx", libro());

  EXPECT_EQ(registro::soltar("Caja_1"), "");
  EXPECT_EQ(notas(libro()), json({"del programa", "de fuera"}));
}

TEST_F(SinGuardar, LaCopiaSeHaceAunqueLaPlantillaYaNoEsteEnElCatalogo) {
  registro::estado("Caja_1");
  prueba::escribir(candado(), "x");
  registro::fila_guardar("Caja_1", "Datos", {{"nota", "queda"}});
  fs::rename(casa / "Plantillas/caja", casa / "apartada");
  registro::escanear();
  std::string copia = registro::guardar_sin_guardar("Caja_1");
  EXPECT_EQ(notas(copia), json({"queda"}));
  // Two ends in the same second: two copies, none over the other.
  std::string otra = registro::guardar_sin_guardar("Caja_1");
  EXPECT_NE(otra, copia);
  EXPECT_TRUE(fs::exists(copia));
  EXPECT_EQ(registro::avisos_sin_guardar().size(), 2u);
  EXPECT_THROW(registro::guardar_sin_guardar("otra"), std::runtime_error);
}

TEST_F(SinGuardar, SinCarpetaDeRespaldosLaCopiaQuedaJuntoAlLibro) {
  registro::estado("Caja_1");
  prueba::escribir(candado(), "x");
  registro::fila_guardar("Caja_1", "Datos", {{"nota", "a salvo"}});
  prueba::escribir(casa / "Respaldos", "un archivo donde va la carpeta");
  std::string copia = registro::guardar_sin_guardar("Caja_1");
  EXPECT_EQ(fs::path(copia).parent_path(), fs::path(libro()).parent_path());
  EXPECT_EQ(notas(copia), json({"a salvo"}));
}

TEST_F(SinGuardar, LaCopiaGuardaTambienLasClavesQueElManifiestoYaNoNombra) {
  // A column an install renamed from "vieja" to "nota" while the save was
  // blocked, and a sheet the new version no longer has.
  json& st = registro::cargar("Caja_1");
  st["hojas"]["Datos"] = {{{"id", 1}, {"vieja", "de antes"}}, {{"id", 2}, {"nota", "de ahora"}}};
  st["hojas"]["Quitada"] = {{{"x", 7}}};
  prueba::escribir(candado(), "x");
  ASSERT_FALSE(registro::guardar("Caja_1"));
  std::string copia = registro::guardar_sin_guardar("Caja_1");
  json entero = json::parse(MANIFIESTO);
  entero["hojas"][0]["cols"].push_back({{"k", "vieja"}});
  entero["hojas"].push_back({{"nombre", "Quitada"}, {"cols", {{{"k", "x"}}}}});
  json leido = libro::leer(entero, copia);
  EXPECT_EQ(leido["hojas"]["Datos"][0]["vieja"], "de antes");
  EXPECT_EQ(leido["hojas"]["Datos"][1]["nota"], "de ahora");
  EXPECT_EQ(leido["hojas"]["Quitada"][0]["x"], "7");
}

}  // namespace
