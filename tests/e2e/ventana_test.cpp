// The real program under an X server of the test's own: its pages call the
// bridge through window.cuadrix.api and report what they received: the
// launcher through the fake desktop (abrir_url of an address that carries the
// report, which the program's own pages open without a question), a view into
// its own template's configuration.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "puente/alcance.h"
#include "informe_prueba.h"

using prueba::App;
namespace fs = std::filesystem;

namespace {

json informes(const App& app) { return prueba::informes_del_escritorio(app); }

const char* LANZADOR = R"(<!doctype html><meta charset="utf-8"><title>lanzador</title>
<style>body { color: rgb(7, 8, 9); }</style>
<body>
<script>
(async function () {
  var api = window.cuadrix.api, r = {};
  try {
    // The exchange rate's service never answers: other calls go on meanwhile.
    r.orden = [];
    api.traer_tasa().then(function () { r.orden.push('tasa'); });
    r.hoy = await api.hoy();
    r.orden.push('hoy');
    r.tema = await api.tema();
    r.lista = (await api.plantillas()).lista.map(function (t) { return t.id; });
    // The launcher has no template: no template's data, but the installer.
    try { await api.guardar_config('a', 'negocio', 'Bodega'); r.datos = 'resuelta'; }
    catch (e) { r.datos = [e.message, String(e), e instanceof Error]; }
    r.instalar = await api.instalar_soltado('x.zip', 'AAAA');
    try { await api.abrir(); r.sin_argumento = 'resuelta'; } catch (e) { r.sin_argumento = e.message; }
    r.desconocida = await api.abrir('nadie');
    r.sin_clave = await window.webkit.messageHandlers.cuadrix.postMessage(JSON.stringify(['otra', 'hoy', []]));
    r.kit = window.KIT_VECES;
    r.barra = window.BARRA;
    var s = getComputedStyle(document.body);
    r.color = s.color;
    r.fondo = s.backgroundColor;
    r.hash = location.hash;
    r.copiar = await api.copiar('hola \u00f1and\u00fa');
  } catch (e) { r.fallo = String(e); }
  await api.abrir_url('https://informe.invalid/lanzador?' + encodeURIComponent(JSON.stringify(r)));
  await api.abrir('a');
})();
</script>)";

const char* VISTA = R"(<!doctype html><meta charset="utf-8"><title>vista a</title>
<a id="web" href="https://example.org/fuera">fuera</a>
<a id="nueva" target="_blank" href="https://example.org/ventana">nueva</a>
<script>
(async function () {
  var api = window.cuadrix.api;
  function informe(n, v) { return api.guardar_config('a', 'informe_' + n, JSON.stringify(v)); }
  var r = { url: location.href, kit: window.KIT_VECES, abiertas: (await api.plantillas()).abiertas };
  try { await api.estado('nadie'); r.estado = 'resuelta'; }
  catch (e) { r.estado = [e.message, String(e), e instanceof Error]; }
  r.negocio = (await api.guardar_config('a', 'negocio', 'Bodega')).config.negocio;
  await informe('vista', r);
  document.getElementById('web').click();
  document.getElementById('nueva').click();
  window.open('https://example.org/abierta');
  window.open('file:///etc/hostname');
  window.location.href = 'file:///etc/hostname';
  // A file of its own folder that the window does not show: the load starts
  // and is refused; the page stays, and stays the template's.
  setTimeout(function () { window.location.href = 'paquete.zip'; location.hash = '#otra'; }, 500);
  setTimeout(async function () {
    await informe('despues', { url: location.href });
    await api.cerrar();
  }, 2500);
})();
</script>)";

}  // namespace

TEST(Ventana, LasPaginasLlamanAlPuenteYUnEnlaceWebNoMueveLaVentana) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  prueba::escribir(app.dir / "web/index.html", LANZADOR);
  // The kit that the program adds to every page: counted, and a style that the
  // page's own overrides (color) or not (background).
  prueba::escribir(app.dir / "web/ui/kit.js", "window.KIT_VECES = (window.KIT_VECES || 0) + 1;");
  prueba::escribir(app.dir / "web/ui/barra.js", "window.BARRA = window.KIT_VECES;");
  prueba::escribir(app.dir / "web/ui/base.css", "body { color: rgb(1, 2, 3); background-color: rgb(4, 5, 6); }");
  app.plantilla("a", VISTA);
  prueba::escribir(app.dir / "Plantillas/a/paquete.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));

  // A service that takes the connection and never answers.
  int mudo = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof dir;
  ASSERT_EQ(bind(mudo, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
  ASSERT_EQ(listen(mudo, 4), 0);
  getsockname(mudo, reinterpret_cast<sockaddr*>(&dir), &largo);

  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  for (auto& e : env)
    if (e.rfind("CUADRIX_TASA_URL=", 0) == 0) e = "CUADRIX_TASA_URL=https://127.0.0.1:" + std::to_string(ntohs(dir.sin_port));
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  // While the program runs, after the launcher's report (which follows its
  // copiar call), another program reads the clipboard.
  std::string portapapeles = "(no leido)";
  for (int i = 0; i < 1800 && p.vivo(); ++i) {
    if (informes(app).contains("lanzador")) {
      setenv("DISPLAY", x.nombre.c_str(), 1);
      int argc = 0;
      char** argv = nullptr;
      if (gtk_init_check(&argc, &argv)) {
        gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        portapapeles = t ? t : "(vacio)";
        g_free(t);
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool termino = p.esperar(90);
  close(mudo);
  json r = informes(app);
  ASSERT_TRUE(termino) << "la ventana no se cerro; informes: " << r << "\n" << prueba::leer(app.dir / "errores.txt");
  EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) == 0);

  const json& l = r["lanzador"];
  ASSERT_TRUE(l.is_object()) << r;
  EXPECT_FALSE(l.contains("fallo")) << l;
  EXPECT_EQ(l["hoy"].get<std::string>().size(), 10u);
  EXPECT_EQ(l["orden"], json({"hoy"}));
  EXPECT_EQ(l["tema"], json({{"tema", "sistema"}}));
  EXPECT_EQ(l["lista"], json({"a"}));
  EXPECT_EQ(l["datos"], json({app::NEGADA, app::NEGADA, true}));
  EXPECT_EQ(l["instalar"], json({{"ok", false}, {"error", "Ese archivo no es un .zip válido."}}));
  EXPECT_EQ(l["sin_argumento"], "abrir recibe 1 argumento, no 0.");
  EXPECT_EQ(l["desconocida"], json({{"ok", false}, {"error", "No encuentro la plantilla nadie"}}));
  EXPECT_EQ(l["sin_clave"], R"({"x":"Llamada no permitida."})");
  EXPECT_EQ(l["kit"], 1);
  EXPECT_EQ(l["barra"], 1);  // barra.js runs after kit.js
  EXPECT_EQ(l["color"], "rgb(7, 8, 9)");
  EXPECT_EQ(l["fondo"], "rgb(4, 5, 6)");
  EXPECT_EQ(l["hash"], "#tema=sistema&piel=oscuro");
  EXPECT_EQ(l["copiar"], json({{"ok", true}}));
  EXPECT_EQ(portapapeles, "hola \xC3\xB1" "and\xC3\xBA");

  std::string vista = "file://" + app.dir / "Plantillas/a/vista.html#tema=sistema&piel=oscuro";
  json v = prueba::informes_por_puente(app, "a");
  EXPECT_EQ(v["vista"], json({{"url", vista},
                              {"kit", 1},
                              {"abiertas", {"a"}},
                              {"estado", {app::NEGADA, app::NEGADA, true}},
                              {"negocio", "Bodega"}}))
      << v;
  // The links the page's script clicked and the window it opened went nowhere:
  // without the user's gesture nothing reaches the desktop (a real click does,
  // see red_test.cpp); the move to a file outside the program's folders was
  // refused, and so was the package's load; the window stayed, and the page
  // still reached its template to report.
  EXPECT_EQ(v["despues"], json({{"url", "file://" + app.dir / "Plantillas/a/vista.html#otra"}}));
  EXPECT_EQ(r["otros"], json::array());
}

// A template folder that is a link to a place outside the templates folder,
// and one whose name holds a backslash: both open in the window.
TEST(Ventana, CarpetasEnlazadasYConBarraInvertidaSeAbren) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  prueba::escribir(app.dir / "web/index.html",
                   "<!doctype html><title>inicio</title><script>window.cuadrix.api.abrir('enlazada');</script>");
  // Each view reports into its own template, which only its own folder's
  // page may do.
  auto vista = [](const std::string& id, const std::string& siguiente) {
    return "<!doctype html><title>" + id + "</title><script>(async function () {\n"
           "  var api = window.cuadrix.api;\n"
           "  await api.guardar_config(" + json(id).dump() +
           ", 'informe_url', JSON.stringify(location.href.split('#')[0]));\n"
           "  " + siguiente + "\n})();</script>";
  };
  prueba::escribir(app.dir / "fuera/real/plantilla.json", R"({"id": "enlazada", "hojas": []})");
  prueba::escribir(app.dir / "fuera/real/vista.html", vista("enlazada", "await api.abrir('caja\\\\chica');"));
  fs::create_directories(app.dir / "Plantillas");
  fs::create_directory_symlink(app.dir / "fuera/real", app.dir / "Plantillas/enlace");
  prueba::escribir(app.dir / "Plantillas/caja\\chica/plantilla.json", R"({"hojas": []})");
  prueba::escribir(app.dir / "Plantillas/caja\\chica/vista.html", vista("caja\\chica", "await api.cerrar();"));

  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  ASSERT_TRUE(p.esperar(90)) << "la ventana no se cerro\n" << prueba::leer(app.dir / "errores.txt");
  EXPECT_EQ(prueba::informes_por_puente(app, "enlazada")["url"],
            "file://" + (fs::canonical(app.dir / "fuera/real/vista.html")).string());
  EXPECT_EQ(prueba::informes_por_puente(app, "caja\\chica")["url"],
            "file://" + app.dir / "Plantillas/caja%5Cchica/vista.html");
}
