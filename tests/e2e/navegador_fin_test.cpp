// The end of a browser window's run with a save still blocked (the workbook
// held open by a spreadsheet's lock file): whether the browser is closed or
// killed, the program ends by itself and every acknowledged row is in an
// unsaved copy in Respaldos/<id>/, named on its error output.
#include <gtest/gtest.h>
#include <signal.h>

#include "app_prueba.h"
#include "libro/libro.h"

using prueba::App;
namespace fs = std::filesystem;

namespace {

const char* const CHROMIUM = "/usr/bin/chromium";
// The comparison at the end is of whole arrays, so a missing, repeated or reordered row fails it.
const json CINCO = {"fila 1", "fila 2", "fila 3", "fila 4", "fila 5"};

// Matches by the start of the file name, whatever follows it. With the error code passed in, a
// Respaldos/t that does not exist gives an empty list instead of an exception.
std::vector<std::string> copias_sin_guardar(const App& app) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(app.dir / "Respaldos/t", ec))
    if (f.path().filename().string().rfind("datos (sin guardar ", 0) == 0) r.push_back(f.path().string());
  return r;
}

// Polled while the program runs, so an Exportado folder that does not exist yet counts as no
// export.
bool exportado(const App& app) {
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(app.dir / "Exportado", ec))
    if (f.path().extension() == ".csv") return true;
  return false;
}

TEST(NavegadorFin, ConUnGuardadoBloqueadoLoConfirmadoQuedaEnUnaCopiaAlCerrarOMatarElNavegador) {
  ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "falta el paquete chromium";
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  // SIGTERM lets Chromium shut down by itself; SIGKILL gives it no chance to. Each signal gets a
  // fresh App, so no copy or lock carries over from the other.
  for (int senal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(senal == SIGTERM ? "navegador cerrado" : "navegador matado");
    App app;
    std::string guion = app.dir / "navegador.sh";
    // The shell writes its own pid and then execs Chromium, which keeps that pid: the number in
    // navegadores.txt is the browser process to signal. Each start appends a line, so a second
    // start would show as a second pid.
    prueba::escribir(guion, "#!/bin/sh\necho $$ >> '" + app.dir / "navegadores.txt" + "'\nexec " + CHROMIUM +
                                " --no-sandbox --disable-gpu --disable-dev-shm-usage --user-data-dir='" +
                                app.dir / "perfil" +
                                "' --no-first-run --no-default-browser-check --password-store=basic"
                                " --window-size=1420,940 --app=\"$1\" >> '" +
                                app.dir / "chromium.txt" + "' 2>&1\n");
    fs::permissions(guion, fs::perms::owner_all);
    prueba::escribir(app.dir / "web/index.html",
                     "<!doctype html><title>l</title><script>window.cuadrix.api.abrir('t');</script>");
    // Five rows acknowledged while the workbook is held open, then a CSV: the
    // test's sign that all five were answered.
    app.plantilla("t", R"(<!doctype html><meta charset="utf-8"><title>vista</title><script>
(async function () {
  var api = window.cuadrix.api;
  for (var i = 1; i <= 5; i++) await api.fila_guardar('t', 'Datos', { nota: 'fila ' + i });
  await api.exportar_csv('t', 'Datos');
})();
</script>)");
    // In place before the program starts, so that even the first row meets a held workbook.
    prueba::escribir(app.dir / "Plantillas/t/.~lock.datos.xlsx#", ",otra,persona;");
    auto env = app.entorno();
    env.push_back("DISPLAY=" + x.nombre);
    env.push_back("CUADRIX_NAVEGADOR=" + guion);
    const std::string errores = app.dir / "errores.txt";
    prueba::Proceso p({app.dir / "cuadrix", "--navegador"}, env, "", app.dir / "salida.txt", errores);
    auto todo = [&] { return prueba::leer(errores) + "\n--- chromium:\n" + prueba::leer(app.dir / "chromium.txt"); };
    // Also stops waiting when the program dies; the next assertion tells that apart from a
    // finished export.
    ASSERT_TRUE(prueba::hasta([&] { return exportado(app) || !p.vivo(); }, 180)) << todo();
    ASSERT_TRUE(p.vivo()) << todo();
    auto n = prueba::lineas(app.dir / "navegadores.txt");
    ASSERT_EQ(n.size(), 1u);
    ASSERT_EQ(kill(std::atoi(n[0].c_str()), senal), 0);
    ASSERT_TRUE(p.esperar(90)) << "el programa siguio sin su ventana\n" << todo();
    // Death by a signal fails here too, as only a normal exit with code 0 passes.
    EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) == 0) << p.estado;
    auto copias = copias_sin_guardar(app);
    ASSERT_EQ(copias.size(), 1u) << todo();
    // The message must carry the full path of the very copy found on disk, up to the closing
    // period.
    EXPECT_NE(prueba::leer(errores).find("Los cambios sin guardar de t quedaron en " + copias[0] + "."),
              std::string::npos)
        << todo();
    json man = json::parse(prueba::leer(app.dir / "Plantillas/t/plantilla.json"));
    const json copia = libro::leer(man, copias[0]);
    // The view awaits each save before the next, so the notes are expected in the order 1 to 5.
    json notas = json::array();
    for (const auto& f : copia["hojas"]["Datos"]) notas.push_back(f["nota"]);
    EXPECT_EQ(notas, CINCO);
  }
}

}  // namespace
