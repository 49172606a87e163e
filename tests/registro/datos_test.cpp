/*
 * Checks the life of a template's data between the state in memory (registro::ESTADOS) and the
 * workbook datos.xlsx. Calls that read or change data return a detached snapshot, whose "guardado"
 * field tells how the last save went. Tests clear ESTADOS to imitate a new run, so that what they
 * read next comes from the file. The later ones change the workbook behind the program's back, by
 * a lock file, an outside save, a deletion, damage or a link, and check that neither side's data
 * is lost.
 */
#include "registro/datos.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "base_prueba.h"
#include "comun/fechas.h"
#include "libro/libro.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace {

// Mov has an "id" column and gets automatic numbers, while Clientes is keyed by "rif" and does
// not. The marks {hoy} and {hoy-1} become dates when the sample is loaded. The rate "36,5" is text
// and keeps its comma, and "extra" exists in the sample's config without being declared in
// "config".
const char* MANIFIESTO = R"({
  "nombre": "Caja",
  "hojas": [
    {"nombre": "Mov", "cols": [{"k": "id", "tipo": "entero"}, {"k": "a", "tipo": "bs"}, {"k": "b"}]},
    {"nombre": "Clientes", "clave": "rif", "cols": [{"k": "nombre"}, {"k": "rif"}]}
  ],
  "config": [["tasa_bcv", "36,5", "Tasa del dia"], ["desde", "{hoy}"]],
  "ejemplo": {"config": {"extra": "x"},
              "hojas": {"Mov": [{"id": 1, "a": 10.5, "b": "{hoy-1}"}, {"id": 2, "a": 3, "b": "otro"}]}}
})";

}  // namespace

class Datos : public ConBase {
 protected:
  // The order matters: the base folder must be set before the manifest is written, and the scan
  // must follow, since the calls under test look the template up in the catalogue.
  void SetUp() override {
    ConBase::SetUp();
    plantilla("caja", MANIFIESTO);
    registro::escanear();
  }
  std::string libro() { return casa / "Plantillas/caja/datos.xlsx"; }
  // Puts `filas` as the live rows of Mov, without writing.
  void filas(json f) { registro::cargar("caja")["hojas"]["Mov"] = std::move(f); }
  // A row with no id shows as "<sin id>", which keeps it apart from a row whose id is null.
  json ids(const json& snap, const char* hoja = "Mov") {
    json r = json::array();
    for (const auto& f : snap["hojas"][hoja]) r.push_back(f.contains("id") ? f["id"] : json("<sin id>"));
    return r;
  }
};

TEST_F(Datos, PrimerEstadoEscribeElLibroSoloCuandoNoHay) {
  json s = registro::estado("caja");
  // With no workbook on disk, the first load writes the sample and reports that save; the second
  // load below finds the file, saves nothing and leaves msg empty.
  EXPECT_EQ(s["guardado"].dump(), R"({"ok":true,"msg":"guardado"})");
  EXPECT_TRUE(fs::exists(libro()));
  EXPECT_EQ(s["config"]["desde"], comun::hoy());
  EXPECT_EQ(s["hojas"]["Mov"][0]["b"], comun::mover_dias(comun::hoy(), -1));
  std::vector<std::string> campos;
  for (auto it = s.begin(); it != s.end(); ++it) campos.push_back(it.key());
  EXPECT_EQ(campos, (std::vector<std::string>{"id", "man", "config", "hojas", "ruta", "guardado"}));
  EXPECT_EQ(s["ruta"], libro());

  // A new run: the workbook exists, so loading reads it and writes nothing.
  registro::ESTADOS.clear();
  registro::ULTIMO.clear();
  auto antes = fs::last_write_time(libro());
  s = registro::estado("caja");
  EXPECT_EQ(s["guardado"].dump(), R"({"ok":true,"msg":""})");
  EXPECT_EQ(fs::last_write_time(libro()), antes);
  EXPECT_EQ(s["hojas"]["Mov"][0]["a"], 10.5);
  EXPECT_EQ(s["hojas"]["Mov"][1]["id"], 2);
}

TEST_F(Datos, IdsAutomaticos) {
  struct Caso {
    json guardadas;
    json entrante;
    json id_nuevo;
  };
  // The new id is the highest stored one plus one. Text counts by its integer value (" 12 " gives
  // 13, "007" gives 8), a number loses its fraction (2.9 counts as 2, giving 3), and a row without
  // id does not get in the way. With -5 and -3 the result is -2, so the count does not start from
  // zero when rows exist. On the incoming side a missing id, null, "", 0, 0.0 and false all ask
  // for a number.
  const Caso casos[] = {
      {json::array({{{"id", 3}}, {{"id", "7"}}, {{"a", 1}}}), json::object(), 8},
      {json::array(), {{"id", nullptr}}, 1},
      {json::array({{{"id", 2.9}}, {{"id", 1}}}), {{"id", ""}}, 3},
      {json::array({{{"id", -5}}, {{"id", -3}}}), {{"id", 0}}, -2},
      {json::array({{{"id", " 12 "}}, {{"id", "+7"}}, {{"id", true}}}), {{"id", false}}, 13},
      {json::array({{{"id", "007"}}}), {{"id", 0.0}}, 8},
  };
  for (const auto& c : casos) {
    filas(c.guardadas);
    json s = registro::fila_guardar("caja", "Mov", c.entrante);
    ASSERT_EQ(s["hojas"]["Mov"].size(), c.guardadas.size() + 1) << c.guardadas.dump();
    // Comparing the dumps also checks the type: 8 must be an integer, not 8.0 or "8".
    EXPECT_EQ(s["hojas"]["Mov"].back()["id"].dump(), c.id_nuevo.dump()) << c.guardadas.dump();
  }
}

TEST_F(Datos, IdQueNoEsEnteroHaceFallarSinCambiarNada) {
  // Stored ids that cannot be numbered from. The text "12.5" is refused even though the number 2.9
  // is accepted and cut.
  for (json malo : {json("A-3"), json("12.5"), json("   "), json::array({1})}) {
    filas(json::array({{{"id", 1}}, {{"id", malo}}}));
    // A full copy of the state, to prove that the failed call neither added the row nor touched
    // the others.
    json antes = registro::ESTADOS["caja"];
    EXPECT_THROW(registro::fila_guardar("caja", "Mov", {{"a", 1}}), std::runtime_error) << malo.dump();
    EXPECT_EQ(registro::ESTADOS["caja"], antes);
  }
  // An explicit id needs no numbering, and the text 0 is a present id.
  filas(json::array({{{"id", 1}}, {{"id", "A-3"}}}));
  json s = registro::fila_guardar("caja", "Mov", {{"id", 9}});
  EXPECT_EQ(ids(s), json::array({1, "A-3", 9}));
  s = registro::fila_guardar("caja", "Mov", {{"id", "0"}});
  EXPECT_EQ(ids(s).back(), "0");
}

TEST_F(Datos, CoincidenciaPorFormaDeTexto) {
  // Keys match by their text: 7.0 reads as "7.0" and the text "7" as "7", so the incoming number 7
  // finds the second row. The merge then replaces that row's id with the number.
  filas(json::array({{{"id", 7.0}, {"b", "decimal"}}, {{"id", "7"}, {"b", "texto"}}}));
  json s = registro::fila_guardar("caja", "Mov", {{"id", 7}, {"b", "nuevo"}});
  EXPECT_EQ(s["hojas"]["Mov"][0]["b"], "decimal");
  EXPECT_EQ(s["hojas"]["Mov"][1]["b"], "nuevo");
  EXPECT_EQ(s["hojas"]["Mov"][1]["id"], 7);

  // Two rows keyed 4: saving updates the first only, merging fields; deleting removes both.
  filas(json::array({{{"id", 4}, {"a", 1}, {"b", 2}}, {{"id", 1}}, {{"id", 4}, {"b", 9}}}));
  s = registro::fila_guardar("caja", "Mov", {{"id", 4}, {"b", 5}});
  EXPECT_EQ(s["hojas"]["Mov"][0].dump(), R"({"id":4,"a":1,"b":5})");
  EXPECT_EQ(s["hojas"]["Mov"][2].dump(), R"({"id":4,"b":9})");
  // The text "4" removes the rows whose id is the number 4, by the same text comparison.
  s = registro::fila_borrar("caja", "Mov", "4");
  EXPECT_EQ(ids(s), json::array({1}));
  s = registro::fila_borrar("caja", "Mov", 99);  // nothing matches: still written
  EXPECT_EQ(s["guardado"]["msg"], "guardado");
}

TEST_F(Datos, NuloSoloCoincideConNulo) {
  // Sheet keyed by "rif": no automatic id; a row without key updates the first keyless row.
  registro::cargar("caja")["hojas"]["Clientes"] =
      json::array({{{"nombre", "a"}, {"rif", "null"}}, {{"nombre", "b"}}, {{"nombre", "c"}, {"rif", nullptr}}});
  // A row with no "rif" counts as having a null key. It passes over the first row, whose key is
  // the text "null", and updates the second.
  json s = registro::fila_guardar("caja", "Clientes", {{"nombre", "B2"}});
  EXPECT_EQ(s["hojas"]["Clientes"][0]["nombre"], "a");
  EXPECT_EQ(s["hojas"]["Clientes"][1]["nombre"], "B2");
  // Deleting by null takes both the row without the key and the row with an explicit null; the
  // text "null" stays.
  s = registro::fila_borrar("caja", "Clientes", nullptr);
  EXPECT_EQ(s["hojas"]["Clientes"].size(), 1u);
  EXPECT_EQ(s["hojas"]["Clientes"][0]["nombre"], "a");
}

TEST_F(Datos, ConfiguracionComoTexto) {
  // The numbers passed here are stored as text with a decimal point, so 36.5 becomes "36.5".
  registro::guardar_config("caja", "tasa_bcv", 36.5);
  registro::guardar_config("caja", "n", 12);
  json s = registro::guardar_config("caja", "nueva", "x");
  EXPECT_EQ(s["config"]["tasa_bcv"], "36.5");
  EXPECT_EQ(s["config"]["n"], "12");
  // The undeclared key reaches the workbook's Config sheet.
  registro::ESTADOS.clear();
  EXPECT_EQ(registro::estado("caja")["config"]["nueva"], "x");
  EXPECT_EQ(registro::estado("caja")["config"]["tasa_bcv"], "36.5");
}

TEST_F(Datos, ReiniciarVuelveALaMuestra) {
  registro::guardar_config("caja", "tasa_bcv", "40");
  registro::fila_guardar("caja", "Mov", {{"a", 1}});
  json s = registro::reiniciar("caja");
  EXPECT_EQ(s["config"]["tasa_bcv"], "36,5");
  EXPECT_EQ(s["config"]["extra"], "x");
  EXPECT_EQ(ids(s), json::array({1, 2}));
}

TEST_F(Datos, InstantaneasDesprendidas) {
  json s = registro::estado("caja");
  // Changing a snapshot must not reach the live state; the second half checks the reverse, that a
  // later save does not alter a snapshot already handed out.
  s["hojas"]["Mov"][0]["a"] = 999;
  s["config"]["x"] = 1;
  EXPECT_EQ(registro::estado("caja")["hojas"]["Mov"][0]["a"], 10.5);
  EXPECT_FALSE(registro::estado("caja")["config"].contains("x"));
  json antes = registro::estado("caja");
  registro::fila_guardar("caja", "Mov", {{"id", 1}, {"a", 5}});
  EXPECT_EQ(antes["hojas"]["Mov"][0]["a"], 10.5);
}

TEST_F(Datos, Fallos) {
  // The fixture scans but loads no data, so there is no state to save yet.
  EXPECT_THROW(registro::guardar_ahora("caja"), std::runtime_error);  // not loaded in this run
  EXPECT_THROW(
      {
        try {
          registro::estado("no-existe");
        } catch (const std::runtime_error& e) {
          // The message is checked here and the exception thrown again, so that EXPECT_THROW can
          // still see its type.
          EXPECT_STREQ(e.what(), "plantilla desconocida: no-existe");
          throw;
        }
      },
      std::runtime_error);
  try {
    registro::fila_guardar("caja", "mov", {{"a", 1}});
    ADD_FAILURE() << "una hoja con otra capitalizacion no existe";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "hoja desconocida: mov");
  }
  EXPECT_TRUE(registro::ESTADOS.count("caja"));  // the template was loaded before the sheet was looked up
}

TEST_F(Datos, LibroDanadoNoSeReemplaza) {
  prueba::escribir(libro(), "esto no es un xlsx");
  EXPECT_THROW(registro::estado("caja"), std::runtime_error);
  // Leaving no state behind matters: a half-loaded template could later be saved over the user's
  // damaged file.
  EXPECT_FALSE(registro::ESTADOS.count("caja"));
  EXPECT_EQ(prueba::leer(libro()), "esto no es un xlsx");
}

TEST_F(Datos, LibroAbiertoEnLaHojaDeCalculoYReintento) {
  registro::estado("caja");
  std::string viejo = prueba::leer(libro());
  // The lock file LibreOffice keeps beside an open document, named after it. While it exists the
  // program must not write the workbook.
  std::string candado = casa / "Plantillas/caja/.~lock.datos.xlsx#";
  prueba::escribir(candado, ",usuario,equipo,15.12.2026 10:00,file:///x;");

  json s = registro::fila_guardar("caja", "Mov", {{"a", 77.25}, {"b", "nueva"}});
  // The edit is kept in memory although the save failed; the checks after it show the file
  // untouched and no temporary file left.
  EXPECT_EQ(s["hojas"]["Mov"].back()["a"], 77.25);
  EXPECT_EQ(s["guardado"].dump(),
            R"({"ok":false,"msg":"El Excel esta abierto. Cierralo y vuelvo a guardar solo."})");
  EXPECT_EQ(prueba::leer(libro()), viejo);
  EXPECT_FALSE(fs::exists(libro() + ".tmp"));

  fs::remove(candado);
  // No new edit is needed once the lock is gone: guardar_ahora writes the state that was waiting
  // in memory.
  EXPECT_EQ(registro::guardar_ahora("caja").dump(), R"({"ok":true,"msg":"guardado"})");
  registro::ESTADOS.clear();
  json leido = registro::estado("caja");
  EXPECT_EQ(leido["hojas"]["Mov"].back()["a"], 77.25);
  EXPECT_EQ(leido["hojas"]["Mov"].back()["b"], "nueva");
}

// ---- The workbook on disk and the state in memory.

namespace {

// Another program saving the workbook: a whole new file renamed over it, as
// spreadsheet programs do.
void escribir_de_fuera(const std::string& libro, const json& estado) {
  const registro::Entrada* e = registro::PLANTILLAS.buscar("caja");
  // The file is written beside the workbook so that the rename stays on one file system and
  // replaces it in one step. Writing through libro:: goes round the registry, which has to
  // discover the change by itself.
  std::string otro = libro + ".fuera.xlsx";
  ASSERT_TRUE(libro::escribir(*e->man, estado, otro).first);
  fs::rename(otro, libro);
}

// The prefix "datos " with its final space matches the dated copies and not datos.xlsx itself.
std::vector<std::string> con_prefijo(const std::string& carpeta, const std::string& prefijo) {
  std::vector<std::string> r;
  for (const auto& f : fs::directory_iterator(carpeta))
    if (f.path().filename().string().rfind(prefijo, 0) == 0) r.push_back(f.path().string());
  return r;
}

}  // namespace

TEST_F(Datos, UnCambioDeFueraSeLeeAntesDelSiguienteCambio) {
  json s = registro::estado("caja");
  json fuera = {{"config", s["config"]}, {"hojas", s["hojas"]}};
  fuera["hojas"]["Mov"].push_back({{"id", 3}, {"a", 44}, {"b", "de LibreOffice"}});
  fuera["config"]["tasa_bcv"] = "41";
  escribir_de_fuera(libro(), fuera);

  s = registro::fila_guardar("caja", "Mov", {{"a", 5}, {"b", "del programa"}});
  // The outside row 3 was read in before numbering, so the program's row gets 4. Numbered from the
  // old memory it would have been 3, and the save would have dropped the outside row.
  EXPECT_EQ(ids(s), json::array({1, 2, 3, 4}));
  EXPECT_EQ(s["config"]["tasa_bcv"], "41");
  EXPECT_EQ(s["guardado"]["msg"], "guardado");
  registro::ESTADOS.clear();
  s = registro::estado("caja");
  EXPECT_EQ(s["hojas"]["Mov"][2]["b"], "de LibreOffice");
  EXPECT_EQ(s["hojas"]["Mov"][3]["b"], "del programa");
  // Memory held nothing unsaved, so reading the outside version loses nothing and no copy is
  // needed.
  EXPECT_TRUE(con_prefijo(casa / "Plantillas/caja", "datos (cambios de fuera").empty());
}

TEST_F(Datos, ConCambiosSinGuardarLaVersionDeFueraQuedaAlLado) {
  json s = registro::estado("caja");
  std::string candado = casa / "Plantillas/caja/.~lock.datos.xlsx#";
  // The lock makes the next save fail, which leaves memory ahead of the file; the outside save
  // then makes the two diverge.
  prueba::escribir(candado, "x");
  s = registro::fila_guardar("caja", "Mov", {{"b", "solo en memoria"}});
  ASSERT_EQ(s["guardado"]["ok"], false);

  json fuera = {{"config", s["config"]}, {"hojas", {{"Mov", {{{"id", 9}, {"b", "guardada fuera"}}}}}}};
  escribir_de_fuera(libro(), fuera);
  fs::remove(candado);

  json g = registro::guardar_ahora("caja");
  auto copias = con_prefijo(casa / "Plantillas/caja", "datos (cambios de fuera ");
  ASSERT_EQ(copias.size(), 1u);
  EXPECT_EQ(g["ok"], true);
  EXPECT_EQ(g["msg"], "Guardado; la versión del Excel cambiada fuera del programa quedó en " + copias[0]);
  const registro::Entrada* e = registro::PLANTILLAS.buscar("caja");
  EXPECT_EQ(libro::leer(*e->man, copias[0])["hojas"]["Mov"][0]["b"], "guardada fuera");
  // Both versions survive: the outside one in the copy, and the program's one in the workbook.
  EXPECT_EQ(libro::leer(*e->man, libro())["hojas"]["Mov"].back()["b"], "solo en memoria");
  // Once kept, the outside version is not copied again by the next saves.
  registro::fila_guardar("caja", "Mov", {{"b", "otra"}});
  EXPECT_EQ(con_prefijo(casa / "Plantillas/caja", "datos (cambios de fuera ").size(), 1u);
  EXPECT_EQ(registro::estado("caja")["guardado"]["msg"], "guardado");
}

TEST_F(Datos, HojasRenombradasOAgregadasFueraQuedanAlLadoAntesDeGuardar) {
  registro::estado("caja");
  // A spreadsheet program renamed Mov and added a sheet of notes.
  json fuera_man = json::parse(MANIFIESTO);
  // Under its new name the sheet no longer belongs to the template, so both it and Notas would
  // vanish when the program rewrites the workbook.
  fuera_man["hojas"][0]["nombre"] = "Movimientos";
  fuera_man["hojas"].push_back({{"nombre", "Notas"}, {"cols", {{{"k", "b"}}}}});
  json fuera = {{"config", json::object()},
                {"hojas", {{"Movimientos", {{{"id", 7}, {"a", 1500}, {"b", "del usuario"}}}},
                           {"Notas", {{{"b", "no olvidar"}}}},
                           {"Clientes", json::array()}}}};
  std::string otro = libro() + ".fuera.xlsx";
  ASSERT_TRUE(libro::escribir(fuera_man, fuera, otro).first);
  fs::rename(otro, libro());
  std::string antes = prueba::leer(libro());

  json s = registro::fila_guardar("caja", "Mov", {{"b", "del programa"}});
  auto copias = con_prefijo(casa / "Plantillas/caja", "datos (hojas de fuera ");
  ASSERT_EQ(copias.size(), 1u);
  // The copy is the outside file byte for byte, not a rewrite of what the program understood of
  // it.
  EXPECT_EQ(prueba::leer(copias[0]), antes);
  EXPECT_EQ(s["guardado"]["ok"], true);
  EXPECT_EQ(s["guardado"]["msg"],
            "Guardado; las hojas «Movimientos», «Notas» no son de la plantilla y no quedan en el Excel guardado: "
            "el Excel como estaba quedó en " + copias[0]);
  EXPECT_EQ(libro::leer(fuera_man, copias[0])["hojas"]["Movimientos"][0]["b"], "del usuario");

  // The workbook now holds only the template's sheets: no further copy.
  s = registro::fila_guardar("caja", "Mov", {{"b", "otra"}});
  EXPECT_EQ(s["guardado"]["msg"], "guardado");
  EXPECT_EQ(con_prefijo(casa / "Plantillas/caja", "datos (hojas de fuera ").size(), 1u);

  // A workbook holding only the template's sheets makes none, also when read afresh.
  registro::ESTADOS.clear();
  registro::fila_guardar("caja", "Mov", {{"b", "y otra"}});
  EXPECT_EQ(con_prefijo(casa / "Plantillas/caja", "datos (hojas de fuera ").size(), 1u);
}

TEST_F(Datos, LibroBorradoSeReescribeEIlegibleNoSeToca) {
  registro::fila_guardar("caja", "Mov", {{"b", "mia"}});
  fs::remove(libro());
  json s = registro::estado("caja");
  // The missing file is written again from memory, not from the sample, as the row "mia" shows
  // when read back.
  EXPECT_EQ(s["guardado"]["msg"], "guardado");
  registro::ESTADOS.clear();
  EXPECT_EQ(registro::estado("caja")["hojas"]["Mov"].back()["b"], "mia");

  // Half saved or another format: every call fails and nothing is written,
  // whether memory is ahead of the file or not.
  for (bool adelantada : {false, true}) {
    fs::remove(libro());
    // With the file gone, this call writes it again from memory, so each turn begins with file and
    // memory in step.
    registro::estado("caja");
    if (adelantada) {
      prueba::escribir(casa / "Plantillas/caja/.~lock.datos.xlsx#", "x");
      registro::fila_guardar("caja", "Mov", {{"b", "adelantada"}});
      fs::remove(casa / "Plantillas/caja/.~lock.datos.xlsx#");
    }
    prueba::escribir(libro(), "a medio guardar");
    EXPECT_THROW(registro::estado("caja"), std::runtime_error);
    EXPECT_THROW(registro::fila_guardar("caja", "Mov", {{"b", "no"}}), std::runtime_error);
    EXPECT_EQ(prueba::leer(libro()), "a medio guardar");
    // The refused row "no" must not stay in memory either; the last row is still the one from
    // before the failed call.
    EXPECT_EQ(registro::ESTADOS["caja"]["hojas"]["Mov"].back()["b"], adelantada ? "adelantada" : "mia");
    EXPECT_TRUE(con_prefijo(casa / "Plantillas/caja", "datos (cambios de fuera").empty());
  }
}

TEST_F(Datos, LibroVaciadoSigueVacioConSuConfig) {
  registro::guardar_config("caja", "tasa_bcv", "52,1");
  registro::fila_borrar("caja", "Mov", 1);
  registro::fila_borrar("caja", "Mov", 2);
  registro::ESTADOS.clear();  // a new run
  json s = registro::estado("caja");
  // An emptied sheet reads back as empty. The sample is for a missing workbook, not for one
  // without rows.
  EXPECT_EQ(s["hojas"]["Mov"], json::array());
  EXPECT_EQ(s["config"]["tasa_bcv"], "52,1");
  EXPECT_EQ(s["config"]["extra"], "x");

  // Starting over brings the sample back, keeping the emptied workbook aside.
  s = registro::reiniciar("caja");
  EXPECT_EQ(ids(s), json::array({1, 2}));
  auto copias = con_prefijo(casa / "Respaldos/caja", "datos ");
  ASSERT_EQ(copias.size(), 1u);
  const registro::Entrada* e = registro::PLANTILLAS.buscar("caja");
  // The rate 52,1 proves that the copy was taken before the reset, as the sample has 36,5.
  EXPECT_EQ(libro::leer(*e->man, copias[0])["config"]["tasa_bcv"], "52,1");
}

TEST_F(Datos, EnlaceYPermisosSeConservan) {
  registro::estado("caja");
  std::string real = casa / "otra/datos-reales.xlsx";
  fs::create_directories(casa / "otra");
  fs::rename(libro(), real);
  // The relative target is resolved from Plantillas/caja, so two steps up lead to the home folder
  // and then to otra.
  fs::create_symlink("../../otra/datos-reales.xlsx", libro());
  ::chmod(real.c_str(), 0600);

  json s = registro::fila_guardar("caja", "Mov", {{"b", "por el enlace"}});
  EXPECT_EQ(s["guardado"]["msg"], "guardado");
  // A save that renamed its new file over the link would turn it into a plain file and leave the
  // real workbook stale, so the replacement has to happen at the link's target.
  EXPECT_TRUE(fs::is_symlink(libro()));
  EXPECT_EQ(fs::read_symlink(libro()), "../../otra/datos-reales.xlsx");
  struct stat st{};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which the rewritten file must
  // take from the old one.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  registro::ESTADOS.clear();
  EXPECT_EQ(registro::estado("caja")["hojas"]["Mov"].back()["b"], "por el enlace");
  EXPECT_FALSE(fs::exists(real + ".tmp"));
}

TEST_F(Datos, RespaldoAlPrimerCambioDelDiaYSoloTreinta) {
  registro::estado("caja");
  // Sets the workbook's access and modification times back by the given number of days, whatever
  // the name says, so that the next save sees a file last written on an earlier day.
  auto ayer = [&](int dias) {
    struct timespec t[2];
    ::clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= dias * 86400L;
    t[1] = t[0];
    ::utimensat(AT_FDCWD, libro().c_str(), t, 0);
  };
  ayer(1);
  registro::fila_guardar("caja", "Mov", {{"b", "hoy"}});
  registro::fila_guardar("caja", "Mov", {{"b", "hoy otra vez"}});
  // The first save finds a workbook from yesterday and backs it up; the second finds one written
  // today and makes no further copy.
  EXPECT_EQ(con_prefijo(casa / "Respaldos/caja", "datos ").size(), 1u);

  // Days 40 down to 2 give 39 more saves on a workbook from an earlier day. With the copy already
  // there that would make 40, and 30 are kept.
  for (int d = 40; d >= 2; --d) {
    ayer(d);
    registro::fila_guardar("caja", "Mov", {{"b", "dia " + std::to_string(d)}});
  }
  EXPECT_EQ(con_prefijo(casa / "Respaldos/caja", "datos ").size(), 30u);
}
