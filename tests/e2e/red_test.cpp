// The real program under an X server of the test's own, with a template view
// that tries every way to the network against a local server: nothing gets
// there, what a self-contained view needs still works, a script cannot send
// the user to a web address, and a link the user really clicks still goes to
// the desktop.
#include <gtest/gtest.h>

#include "app_prueba.h"
#include "red_prueba.h"

// Last: Xlib's macros (None, Bool...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using prueba::App;
using prueba::decodificar;

namespace {

// A real click of the first mouse button at (x, y) of the screen.
bool clic(const std::string& pantalla, int x, int y) {
  Display* d = XOpenDisplay(pantalla.c_str());
  if (!d) return false;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

// The view's report (abrir_url of "https://informe.invalid/red?<JSON>"), or
// null while it has not come; every other address the desktop got, in `otros`.
json informe(const App& app, std::vector<std::string>& otros) {
  json r;
  otros.clear();
  const std::string pre = "https://informe.invalid/red?";
  for (const auto& l : prueba::lineas(app.abiertos())) {
    if (l.rfind(pre, 0) != 0) {
      otros.push_back(l);
      continue;
    }
    json d = json::parse(decodificar(l.substr(pre.size())), nullptr, false);
    if (!d.is_discarded()) r = d;
  }
  return r;
}

// After the loads: a script tries to send the user to the web without a
// gesture (a link it clicks, a new window, window.open, a move), reports, and
// waits for the user's click on the link that covers the whole page.
const char* FINAL = R"(
<a id="enlace" href="https://example.org/clic" style="position:fixed;inset:0;display:block;z-index:9">enlace</a>
<script>
(async function () {
  var api = window.cuadrix.api, r = await RED_LISTA;
  function enlace(href, target) {
    var a = document.createElement('a'); a.href = href; if (target) a.target = target;
    document.body.appendChild(a); a.click();
  }
  enlace('https://example.org/sin-gesto-enlace');
  enlace('https://example.org/sin-gesto-nueva', '_blank');
  window.open('https://example.org/sin-gesto-open');
  location.href = 'https://example.org/sin-gesto-ir';
  document.getElementById('enlace').addEventListener('click', function () {
    setTimeout(function () { api.cerrar(); }, 1500);
  });
  setTimeout(async function () {
    var informe = { cargas: r, violaciones: VIOLACIONES, url: location.href };
    await api.abrir_url('https://informe.invalid/red?' + encodeURIComponent(JSON.stringify(informe)));
  }, 1000);
})();
</script>)";

}  // namespace

TEST(Red, LaVistaNoLlegaALaRedYElClicDelUsuarioVaAlEscritorio) {
  prueba::Servidor servidor;
  ASSERT_GT(servidor.puerto, 0);
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  prueba::escribir(app.dir / "web/index.html",
                   "<!doctype html><title>inicio</title><script>window.cuadrix.api.abrir('red');</script>");
  app.plantilla("red", prueba::pagina_de_red(servidor.puerto) + FINAL);
  prueba::escribir(app.dir / "Plantillas/red/propio.js", "window.PROPIO = 1;");

  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  std::vector<std::string> otros;
  json r;
  for (int i = 0; i < 1800 && p.vivo() && r.is_null(); ++i) {
    r = informe(app, otros);
    if (r.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(r.is_object()) << "la vista no informo\n" << prueba::leer(app.dir / "errores.txt");
  ASSERT_TRUE(clic(x.nombre, 700, 470));
  bool termino = p.esperar(60);
  ASSERT_TRUE(termino) << "la ventana no se cerro tras el clic; informe: " << r;
  // The fake desktop writes its line from a process of its own: wait for it.
  for (int i = 0; i < 400 && otros.empty(); ++i) {
    informe(app, otros);
    if (otros.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  const json& c = r["cargas"];
  for (const char* red : {"script_http", "script_https", "estilo", "imagen", "imagen_https", "fuente", "fetch_http",
                          "fetch_https", "fetch_post", "xhr_http", "xhr_https", "websocket_ws", "websocket_wss",
                          "eventsource", "eventsource_https"})
    EXPECT_EQ(c[red], "bloqueado") << red << " en " << c;
  for (const char* propia : {"imagen_data", "script_propio", "estilo_en_linea"})
    EXPECT_EQ(c[propia], "cargado") << propia << " en " << c;
  EXPECT_TRUE(c.contains("marco") && c.contains("marco_https")) << c;
  // The page's own policy report names the blocked script: the policy is in force.
  std::string s = "http://127.0.0.1:" + std::to_string(servidor.puerto) + "/s.js";
  bool nombrado = false;
  for (const auto& v : r["violaciones"]) nombrado = nombrado || v.get<std::string>().find(s) != std::string::npos;
  EXPECT_TRUE(nombrado) << r["violaciones"];

  EXPECT_EQ(servidor.visitas(), std::vector<std::string>{}) << "la pagina llego al servidor local";
  EXPECT_EQ(r["url"], "file://" + app.dir / "Plantillas/red/vista.html#tema=sistema&piel=oscuro");
  EXPECT_EQ(otros, std::vector<std::string>{"https://example.org/clic"});
}
