// Closing the real window under an X server of the test's own while a save is
// blocked: the last write fails, a dialog asks before anything is dropped; the
// blocked save finishes by itself and the page hears of it; a second start on
// the same folder hands over to this window.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "informe_prueba.h"
#include "libro/libro.h"

using prueba::App;
using prueba::hasta;
namespace fs = std::filesystem;

namespace {

// The view's reports, in its workbook: they can be written only once the
// blocked save has gone through.
json informes(const App& app) { return prueba::informes_del_libro(app, "t"); }

// The id of the top-level window titled `titulo` on `pantalla`, or 0.
unsigned long ventana_llamada(const std::string& pantalla, const std::string& titulo) {
  std::string orden = "/usr/bin/xwininfo -display " + pantalla + " -root -tree 2>/dev/null";
  std::FILE* f = popen(orden.c_str(), "r");
  if (!f) return 0;
  std::string todo;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, f)) todo.append(buf, n);
  pclose(f);
  std::regex linea("(0x[0-9a-f]+) \"" + titulo + "\":");
  std::smatch m;
  if (!std::regex_search(todo, m, linea)) return 0;
  return static_cast<unsigned long>(std::stoul(m[1].str(), nullptr, 16));
}

const char* LANZADOR = R"(<!doctype html><meta charset="utf-8"><title>lanzador</title>
<script>window.cuadrix.api.abrir('t');</script>)";

const char* VISTA = R"(<!doctype html><meta charset="utf-8"><title>vista</title>
<script>
(async function () {
  var api = window.cuadrix.api;
  function informe(n, v) { return api.guardar_config('t', 'informe_' + n, JSON.stringify(v)); }
  var s = await api.fila_guardar('t', 'Datos', { nota: 'bloqueada' });
  window.addEventListener('cuadrix-guardado', async function (ev) {
    await informe('guardado', s.guardado);
    await informe('evento', ev.detail);
  });
  await api.cerrar();
})();
</script>)";

}  // namespace

bool pedir_cierre(const std::string& pantalla, unsigned long ventana);

TEST(Cierre, ConUnGuardadoBloqueadoPreguntaYLoPendienteSeGuardaSolo) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  prueba::escribir(app.dir / "web/index.html", LANZADOR);
  app.plantilla("t", VISTA);
  const std::string libro = app.dir / "Plantillas/t/datos.xlsx";
  const std::string candado = app.dir / "Plantillas/t/.~lock.datos.xlsx#";
  prueba::escribir(candado, ",otra,persona;");

  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");

  // The page saved a row, which the lock file blocks, and asked to close: the
  // last write fails, so the window asks.
  unsigned long dialogo = 0;
  ASSERT_TRUE(hasta([&] { return (dialogo = ventana_llamada(x.nombre, "Cambios sin guardar")) != 0 || !p.vivo(); }));
  ASSERT_NE(dialogo, 0u) << prueba::leer(app.dir / "errores.txt");
  EXPECT_TRUE(p.vivo());

  // A second start on the same folder hands over to this window and ends.
  prueba::Proceso segundo({app.dir / "cuadrix"}, env, "", app.dir / "salida-2.txt", app.dir / "errores-2.txt");
  ASSERT_TRUE(segundo.esperar(60));
  EXPECT_TRUE(WIFEXITED(segundo.estado) && WEXITSTATUS(segundo.estado) == 0) << prueba::leer(app.dir / "errores-2.txt");
  EXPECT_TRUE(p.vivo());

  // Closing the dialog is going back: the window stays, the change in memory.
  ASSERT_TRUE(pedir_cierre(x.nombre, dialogo));
  ASSERT_TRUE(hasta([&] { return ventana_llamada(x.nombre, "Cambios sin guardar") == 0; }));
  EXPECT_TRUE(p.vivo());

  // The spreadsheet closes: the save goes through with no call, and the page hears it.
  fs::remove(candado);
  ASSERT_TRUE(hasta([&] { return informes(app).contains("evento"); })) << prueba::leer(app.dir / "errores.txt");
  EXPECT_EQ(informes(app)["guardado"], json({{"ok", false}, {"msg", libro::MSG_ABIERTO}}));
  EXPECT_EQ(informes(app)["evento"], json({{"id", "t"}, {"guardado", {{"ok", true}, {"msg", "guardado"}}}}));
  json man = json::parse(prueba::leer(app.dir / "Plantillas/t/plantilla.json"));
  EXPECT_EQ(libro::leer(man, libro)["hojas"]["Datos"].back()["nota"], "bloqueada");

  // Nothing unsaved now: the close button closes at once.
  unsigned long principal = ventana_llamada(x.nombre, "Cuadrix");
  ASSERT_NE(principal, 0u);
  ASSERT_TRUE(pedir_cierre(x.nombre, principal));
  ASSERT_TRUE(p.esperar(60)) << prueba::leer(app.dir / "errores.txt");
  EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) == 0);
}
