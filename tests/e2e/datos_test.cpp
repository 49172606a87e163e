// The user's data through the real program: outside edits, emptied workbooks,
// saves that finish by themselves, the last write at the end, and one program
// per home folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>

#include <cstdlib>

#include "app_prueba.h"
#include "sesion_prueba.h"
#include "libro/libro.h"

using prueba::App;
using prueba::hasta;
using prueba::Sesion;
namespace fs = std::filesystem;

namespace {

json manifiesto(const App& app, const std::string& id) {
  return json::parse(prueba::leer(app.dir / ("Plantillas/" + id + "/plantilla.json")));
}

// Reads the workbook file itself, not the running program, so it shows what has reached the disk,
// in row order. The manifest is always that of "t", so `libro` must be a workbook of that
// template. `leido` is a named variable because the loop walks a reference into it, which a
// temporary would leave dangling.
json notas(const App& app, const std::string& libro) {
  json r = json::array();
  json leido = libro::leer(manifiesto(app, "t"), libro);
  for (const auto& f : leido["hojas"]["Datos"]) r.push_back(f["nota"]);
  return r;
}

}  // namespace

TEST(DatosDelUsuario, LoGuardadoConLibreOfficeSobreviveYUnLibroVaciadoSigueVacio) {
  App app;
  app.plantilla("t");
  const std::string libro = app.dir / "Plantillas/t/datos.xlsx";
  {
    Sesion s(app, app.dir / "errores-1.txt");
    ASSERT_EQ(s.llamar({"fila_guardar", "t", "Datos", {{"nota", "primera"}}})["r"]["guardado"]["ok"], true);

    // LibreOffice saves the workbook with a row typed there.
    prueba::Carpeta d;
    fs::create_directories(d / "ida");
    json estado = libro::leer(manifiesto(app, "t"), libro);
    // Id 7 leaves a gap after the first row's 1, so the program's next row must be numbered from
    // what LibreOffice saved: it gets 8, as the deletions of 1, 7 and 8 below rely on.
    estado["hojas"]["Datos"].push_back({{"id", 7}, {"nota", "de LibreOffice"}});
    ASSERT_TRUE(libro::escribir(manifiesto(app, "t"), estado, d / "ida/datos.xlsx").first);
    // The profile and HOME lie in the temporary folder, so the user's own LibreOffice settings
    // play no part. The output keeps the name datos.xlsx, hence a separate folder from the input.
    // If the conversion hangs, `timeout` ends it with a non-zero status and the assertion below
    // fails.
    std::string orden = "HOME='" + d.str() + "' timeout 240 soffice -env:UserInstallation='file://" + d / "perfil" +
                        "' --headless --norestore --convert-to xlsx --outdir '" + d / "vuelta" + "' '" +
                        d / "ida/datos.xlsx" + "' > '" + d / "soffice.log" + "' 2>&1";
    ASSERT_EQ(std::system(orden.c_str()), 0) << prueba::leer(d / "soffice.log");
    // Copied next to the workbook first, then renamed over it: a rename within one folder replaces
    // the file in a single step, so the running session can't read a half-copied one.
    fs::copy_file(d / "vuelta/datos.xlsx", libro + ".lo");
    fs::rename(libro + ".lo", libro);

    json r = s.llamar({"fila_guardar", "t", "Datos", {{"nota", "del programa"}}});
    EXPECT_EQ(r["r"]["guardado"]["msg"], "guardado") << r;
    // The session began before the outside edit; a save of only the rows it already knew would
    // lose the middle note.
    EXPECT_EQ(notas(app, libro), json({"primera", "de LibreOffice", "del programa"}));

    // Every row deleted, and a Config value set.
    for (int id : {1, 7, 8}) s.llamar({"fila_borrar", "t", "Datos", id});
    s.llamar({"guardar_config", "t", "negocio", "Bodega Mía"});
    ASSERT_TRUE(s.terminar());
    EXPECT_TRUE(WIFEXITED(s.estado) && WEXITSTATUS(s.estado) == 0);
  }
  // A new process has no memory of the session, so the empty sheet and the Config value must both
  // come from disk.
  auto r = prueba::puente(app, {R"(["estado", "t"])"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["r"]["hojas"]["Datos"], json::array());
  EXPECT_EQ(r[0]["r"]["config"]["negocio"], "Bodega Mía");
}

TEST(DatosDelUsuario, UnGuardadoBloqueadoTerminaSoloYElFinalNoLoCallaSiSigueBloqueado) {
  App app;
  app.plantilla("t");
  const std::string libro = app.dir / "Plantillas/t/datos.xlsx";
  const std::string candado = app.dir / "Plantillas/t/.~lock.datos.xlsx#";
  {
    Sesion s(app, app.dir / "errores-1.txt");
    s.llamar({"estado", "t"});
    prueba::escribir(candado, ",otra,persona;");
    json r = s.llamar({"fila_guardar", "t", "Datos", {{"nota", "esperando"}}});
    ASSERT_TRUE(r.contains("r")) << r;
    // The call itself succeeds and only `guardado` reports the block: the row is accepted but not
    // yet in the file.
    ASSERT_EQ(r["r"]["guardado"]["msg"], libro::MSG_ABIERTO);
    EXPECT_EQ(notas(app, libro), json::array());
    // The spreadsheet closes: no call from the page, and the row is written.
    fs::remove(candado);
    // Only the file is polled here, since a call to the session could itself set off the save.
    EXPECT_TRUE(hasta([&] { return notas(app, libro) == json({"esperando"}); }));
    EXPECT_EQ(s.llamar({"estado", "t"})["r"]["guardado"]["ok"], true);
    ASSERT_TRUE(s.terminar());
    EXPECT_TRUE(WIFEXITED(s.estado) && WEXITSTATUS(s.estado) == 0);
    EXPECT_EQ(prueba::leer(app.dir / "errores-1.txt"), "");
  }
  {
    Sesion s(app, app.dir / "errores-2.txt");
    prueba::escribir(candado, ",otra,persona;");
    s.llamar({"fila_guardar", "t", "Datos", {{"nota", "perdida si nadie avisa"}}});
    // The lock file is still there when the input ends, so the last write can't succeed and the
    // exit status must be 1.
    ASSERT_TRUE(s.terminar());
    EXPECT_TRUE(WIFEXITED(s.estado) && WEXITSTATUS(s.estado) == 1);
    EXPECT_NE(prueba::leer(app.dir / "errores-2.txt").find("No pude guardar los últimos cambios de t"), std::string::npos)
        << prueba::leer(app.dir / "errores-2.txt");
  }
}

TEST(UnProgramaPorCarpeta, UnSegundoArranqueSeRechazaYUnoMatadoNoBloquea) {
  App app;
  app.plantilla("t");
  auto primero = std::make_unique<Sesion>(app, app.dir / "errores-1.txt");
  // Waiting for a reply proves the first program is up before the second starts; otherwise either
  // might win the folder.
  ASSERT_TRUE(primero->llamar({"hoy"}).contains("r"));

  // A second bridge, and a window (no display needed: it ends before one).
  for (bool ventana : {false, true}) {
    std::vector<std::string> args = {app.dir / "cuadrix"};
    if (!ventana) args.push_back("--puente");
    prueba::Proceso p(args, app.entorno(), "", app.dir / "salida-2.txt", app.dir / "errores-2.txt");
    ASSERT_TRUE(p.esperar(60));
    EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) == 1) << ventana;
    EXPECT_NE(prueba::leer(app.dir / "errores-2.txt").find("Cuadrix ya está abierto en esta carpeta"), std::string::npos)
        << prueba::leer(app.dir / "errores-2.txt");
    EXPECT_EQ(prueba::leer(app.dir / "salida-2.txt"), "");
  }
  // Another folder is another program.
  App otra;
  otra.plantilla("t");
  EXPECT_EQ(prueba::puente(otra, {R"(["hoy"])"}).size(), 1u);

  // Killed, it leaves nothing that blocks the next start.
  kill(-primero->pid, SIGKILL);
  // SIGKILL can't be caught, so the program ran no cleanup of its own; the negative pid sends it
  // to the whole process group.
  primero.reset();
  auto r = prueba::puente(app, {R"(["estado", "t"])"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["r"]["id"], "t");
}

TEST(Respaldos, ElInicioAbreLaCarpetaDeRespaldos) {
  App app;
  auto r = prueba::puente(app, {R"(["abrir_respaldos"])"});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["r"], json({{"ok", true}}));
  EXPECT_TRUE(fs::is_directory(app.dir / "Respaldos"));
  // Comparing the full list also proves that the folder was opened just once and nothing else was.
  EXPECT_EQ(prueba::lineas(app.abiertos()), std::vector<std::string>{app.dir / "Respaldos"});
}
