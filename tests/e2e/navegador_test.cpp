// The real program with --navegador under an X server of the test's own,
// shown by Debian's Chromium through a wrapper named by CUADRIX_NAVEGADOR
// (tests run as root, which Chromium allows only with --no-sandbox). The
// wrapper notes the pid of every browser it starts.
#include <gtest/gtest.h>
#include <signal.h>

#include "informe_prueba.h"
#include "puente/alcance.h"

using prueba::App;

namespace {

const char* const CHROMIUM = "/usr/bin/chromium";

struct Escenario {
  prueba::PantallaX x;
  App app;

  Escenario() {
    std::string guion = app.dir / "navegador.sh";
    prueba::escribir(guion, "#!/bin/sh\necho $$ >> '" + app.dir / "navegadores.txt" + "'\nexec " + CHROMIUM +
                                " --no-sandbox --disable-gpu --disable-dev-shm-usage --user-data-dir='" +
                                app.dir / "perfil" +
                                "' --no-first-run --no-default-browser-check --password-store=basic"
                                " --window-size=1420,940 --app=\"$1\" >> '" +
                                app.dir / "chromium.txt" + "' 2>&1\n");
    std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
  }

  std::vector<std::string> entorno() const {
    auto env = app.entorno();
    env.push_back("DISPLAY=" + x.nombre);
    env.push_back("CUADRIX_NAVEGADOR=" + app.dir / "navegador.sh");
    return env;
  }

  std::unique_ptr<prueba::Proceso> arrancar(const std::string& nombre = "") const {
    return std::make_unique<prueba::Proceso>(std::vector<std::string>{app.dir / "cuadrix", "--navegador"}, entorno(),
                                             "", app.dir / ("salida" + nombre + ".txt"),
                                             app.dir / ("errores" + nombre + ".txt"));
  }

  // The browsers the wrapper started, in order.
  std::vector<pid_t> navegadores() const {
    std::vector<pid_t> r;
    for (const auto& l : prueba::lineas(app.dir / "navegadores.txt")) r.push_back(std::atoi(l.c_str()));
    return r;
  }

  std::string errores(const std::string& nombre = "") const {
    return prueba::leer(app.dir / ("errores" + nombre + ".txt")) + "\n--- chromium:\n" +
           prueba::leer(app.dir / "chromium.txt");
  }
};

bool vivo(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// The launcher calls the bridge, reports through the desktop and opens
// template a; a's view reaches its own template and is refused b's, also when
// it calls the server itself naming a page it does not have; then it closes
// the window (the close path evaluates a script in the page first).
TEST(Navegador, ElLanzadorLlamaYUnaVistaSoloAlcanzaSuPlantilla) {
  ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "falta el paquete chromium";
  Escenario e;
  ASSERT_FALSE(e.x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::escribir(e.app.dir / "web/index.html", R"(<!doctype html><meta charset="utf-8"><title>lanzador</title>
<script>
(async function () {
  var api = window.cuadrix.api, r = {};
  try {
    r.hoy = await api.hoy();
    r.lista = (await api.plantillas()).lista.map(function (t) { return t.id; });
    r.operaciones = Object.keys(api).length;
    r.direccion = location.protocol + '//' + location.hostname + location.search;
  } catch (e) { r.fallo = String(e); }
  await api.abrir_url('https://informe.invalid/lanzador?' + encodeURIComponent(JSON.stringify(r)));
  await api.abrir('a');
})();
</script>)");
  e.app.plantilla("a", R"(<!doctype html><meta charset="utf-8"><title>vista a</title>
<script>
(async function () {
  var api = window.cuadrix.api, r = {};
  try {
    r.propia = (await api.guardar_config('a', 'negocio', 'Bodega')).config.negocio;
    r.plantilla = await window.cuadrix.plantilla();
    try { await api.estado('b'); r.ajena = 'resuelta'; } catch (e) { r.ajena = e.message; }
    try { await api.guardar_config('b', 'negocio', 'robado'); r.ajena_escrita = 'resuelta'; }
    catch (e) { r.ajena_escrita = e.message; }
    var f = await fetch('/__cuadrix/llamada', { method: 'POST', body: JSON.stringify(['estado', 'b']),
      headers: { 'Content-Type': 'application/json', 'X-Cuadrix-Documento': '/index.html' } });
    r.fingida = f.status;
  } catch (e) { r.fallo = String(e); }
  await api.guardar_config('a', 'informe_vista', JSON.stringify(r));
  await api.cerrar();
})();
</script>)");
  e.app.plantilla("b");

  auto p = e.arrancar();
  bool termino = p->esperar(180);
  ASSERT_TRUE(termino) << "el programa no termino\n" << e.errores();
  EXPECT_TRUE(WIFEXITED(p->estado) && WEXITSTATUS(p->estado) == 0) << e.errores();

  json l = prueba::informes_del_escritorio(e.app)["lanzador"];
  ASSERT_TRUE(l.is_object()) << prueba::informes_del_escritorio(e.app) << e.errores();
  EXPECT_FALSE(l.contains("fallo")) << l;
  EXPECT_EQ(l["hoy"].get<std::string>().size(), 10u) << l;
  EXPECT_EQ(l["lista"], json({"a", "b"})) << l;
  EXPECT_EQ(l["operaciones"], 24) << l;
  // The secret left the address with the first load.
  EXPECT_EQ(l["direccion"], "http://127.0.0.1") << l;

  json v = prueba::informes_por_puente(e.app, "a")["vista"];
  ASSERT_TRUE(v.is_object()) << e.errores();
  EXPECT_FALSE(v.contains("fallo")) << v;
  EXPECT_EQ(v["propia"], "Bodega");
  EXPECT_EQ(v["plantilla"], "a");
  EXPECT_EQ(v["ajena"], app::NEGADA);
  EXPECT_EQ(v["ajena_escrita"], app::NEGADA);
  EXPECT_EQ(v["fingida"], 403);
  json b = prueba::puente(e.app, {R"(["estado", "b"])"});
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FALSE(b[0]["r"]["config"].contains("negocio")) << b[0];
  // The browser the program started is gone with it.
  auto n = e.navegadores();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_TRUE(prueba::hasta([&] { return !vivo(n[0]); }, 30));
}

// The view saves a row at each load and reloads itself once; after the
// reload it outlasts the program's wait for a page before it reports. A
// second start meanwhile hands over to the first (no second browser). Then
// the browser is killed (SIGKILL): the program ends by itself, every row
// saved.
TEST(Navegador, UnaRecargaNoLoTerminaUnSegundoArranqueCedeYMatarElNavegadorSi) {
  ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "falta el paquete chromium";
  Escenario e;
  ASSERT_FALSE(e.x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::escribir(e.app.dir / "web/index.html",
                   "<!doctype html><title>l</title><script>window.cuadrix.api.abrir('a');</script>");
  e.app.plantilla("a", R"(<!doctype html><meta charset="utf-8"><title>vista a</title>
<script>
(async function () {
  var api = window.cuadrix.api;
  var veces = Number(sessionStorage.getItem('veces') || 0) + 1;
  sessionStorage.setItem('veces', String(veces));
  await api.fila_guardar('a', 'Datos', { nota: 'carga ' + veces });
  if (veces === 1) { location.reload(); return; }
  setTimeout(function () {
    api.guardar_config('a', 'informe_recarga', JSON.stringify({ veces: veces }));
  }, 12000);
})();
</script>)");

  auto p = e.arrancar();
  ASSERT_TRUE(prueba::hasta([&] { return prueba::informes_del_libro(e.app, "a").contains("recarga") || !p->vivo(); }, 180))
      << e.errores();
  ASSERT_TRUE(p->vivo()) << "la recarga termino el programa\n" << e.errores();
  EXPECT_EQ(prueba::informes_del_libro(e.app, "a")["recarga"]["veces"], 2);

  auto segundo = e.arrancar("2");
  ASSERT_TRUE(segundo->esperar(60)) << "el segundo arranque no termino\n" << e.errores("2");
  EXPECT_TRUE(p->vivo());
  auto n = e.navegadores();
  ASSERT_EQ(n.size(), 1u) << "se abrio otro navegador";

  ASSERT_EQ(kill(n[0], SIGKILL), 0);
  ASSERT_TRUE(p->esperar(60)) << "el programa siguio sin su navegador\n" << e.errores();
  EXPECT_TRUE(WIFEXITED(p->estado) && WEXITSTATUS(p->estado) == 0) << e.errores();
  json filas = prueba::puente(e.app, {R"(["estado", "a"])"})[0]["r"]["hojas"]["Datos"];
  ASSERT_EQ(filas.size(), 2u) << filas;
  EXPECT_EQ(filas[0]["nota"], "carga 1");
  EXPECT_EQ(filas[1]["nota"], "carga 2");
}

// Closing the browser (SIGTERM, as the desktop's close does) ends the program
// once its last write is done, with nothing left unsaved.
TEST(Navegador, CerrarElNavegadorTerminaElProgramaTrasSuUltimaEscritura) {
  ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "falta el paquete chromium";
  Escenario e;
  ASSERT_FALSE(e.x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::escribir(e.app.dir / "web/index.html",
                   "<!doctype html><title>l</title><script>window.cuadrix.api.abrir('a');</script>");
  e.app.plantilla("a", R"(<!doctype html><meta charset="utf-8"><title>vista a</title>
<script>
(async function () {
  var api = window.cuadrix.api;
  await api.fila_guardar('a', 'Datos', { nota: 'antes de cerrar' });
  await api.guardar_config('a', 'informe_lista', JSON.stringify({ filas: 1 }));
})();
</script>)");
  auto p = e.arrancar();
  ASSERT_TRUE(prueba::hasta([&] { return prueba::informes_del_libro(e.app, "a").contains("lista") || !p->vivo(); }, 180))
      << e.errores();
  ASSERT_TRUE(p->vivo()) << e.errores();
  auto n = e.navegadores();
  ASSERT_EQ(n.size(), 1u);
  ASSERT_EQ(kill(n[0], SIGTERM), 0);
  ASSERT_TRUE(p->esperar(60)) << "el programa siguio sin su ventana\n" << e.errores();
  EXPECT_TRUE(WIFEXITED(p->estado) && WEXITSTATUS(p->estado) == 0) << e.errores();
  EXPECT_EQ(e.errores().find("No pude guardar"), std::string::npos) << e.errores();
  json filas = prueba::puente(e.app, {R"(["estado", "a"])"})[0]["r"]["hojas"]["Datos"];
  ASSERT_EQ(filas.size(), 1u) << filas;
  EXPECT_EQ(filas[0]["nota"], "antes de cerrar");
}

// Without any browser the program says which it looked for and how to name one.
TEST(Navegador, SinNavegadorLoDiceYTermina) {
  App app;
  auto env = app.entorno();  // PATH=/usr/bin:/bin
  for (auto& v : env)
    if (v.rfind("PATH=", 0) == 0) v = "PATH=" + app.dir / "vacio";
  prueba::Proceso p({app.dir / "cuadrix", "--navegador"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  ASSERT_TRUE(p.esperar(60));
  EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) == 1);
  std::string err = prueba::leer(app.dir / "errores.txt");
  for (const char* t : {"chromium", "google-chrome", "microsoft-edge", "CUADRIX_NAVEGADOR"})
    EXPECT_NE(err.find(t), std::string::npos) << t << " en: " << err;
}

}  // namespace
