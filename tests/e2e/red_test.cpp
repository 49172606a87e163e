// The real program under an X server of the test's own, with a template view
// that tries every way to the network against a local server: nothing gets
// there, not even a connection (links a script clicks included), what a
// self-contained view needs still works, a script cannot send the user to a
// web address, and a link the user really clicks goes to the desktop once the
// user said yes.
#include <gtest/gtest.h>

#include "pregunta_prueba.h"
#include "red_prueba.h"
#include "x_dialogo.h"

using prueba::App;
using prueba::clic;
using prueba::hasta;

bool pedir_cierre(const std::string& pantalla, unsigned long ventana);

namespace {

// After the loads: a script clicks links to the local server (by address and
// by name, in this window and in a new one) and to the web, opens windows and
// moves the page, all without the user's gesture; reports into its own
// template; and then waits for the user's click on the link that covers the
// whole page.
const char* FINAL = R"(
<a id="enlace" href="https://example.org/clic" style="position:fixed;inset:0;display:block;z-index:9">enlace</a>
<script>
(async function () {
  var api = window.cuadrix.api, r = await RED_LISTA;
  function enlace(href, target) {
    var a = document.createElement('a'); a.href = href; if (target) a.target = target;
    document.body.appendChild(a); a.click();
  }
  enlace('http://127.0.0.1:PUERTO/clic-http');
  enlace('https://127.0.0.1:PUERTO/clic-https');
  enlace('http://localhost:PUERTO/clic-localhost');
  enlace('http://127.0.0.1:PUERTO/clic-nueva', '_blank');
  enlace('https://example.org/sin-gesto-enlace');
  enlace('https://example.org/sin-gesto-nueva', '_blank');
  window.open('http://127.0.0.1:PUERTO/sin-gesto-open');
  location.href = 'http://127.0.0.1:PUERTO/sin-gesto-ir';
  setTimeout(async function () {
    var informe = { cargas: r, violaciones: VIOLACIONES, url: location.href };
    await api.guardar_config('red', 'informe_red', JSON.stringify(informe));
  }, 1000);
})();
</script>)";

std::string final_para(int puerto) {
  std::string f = FINAL;
  for (size_t i; (i = f.find("PUERTO")) != std::string::npos;) f.replace(i, 6, std::to_string(puerto));
  return f;
}

}  // namespace

TEST(Red, LaVistaNoLlegaALaRedYElClicDelUsuarioVaAlEscritorioSiLoAcepta) {
  prueba::Servidor servidor;
  ASSERT_GT(servidor.puerto, 0);
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  prueba::escribir(app.dir / "web/index.html",
                   "<!doctype html><title>inicio</title><script>window.cuadrix.api.abrir('red');</script>");
  app.plantilla("red", prueba::pagina_de_red(servidor.puerto) + final_para(servidor.puerto));
  prueba::escribir(app.dir / "Plantillas/red/propio.js", "window.PROPIO = 1;");

  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  // The fake desktop has no settings schemas, without which the desktop's own
  // proxy resolver ends the web view's network process at its first
  // connection, and that would hide any connection from this test: the plain
  // resolver (direct connections) is what the program meets on most desktops.
  env.push_back("GIO_USE_PROXY_RESOLVER=dummy");
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  json r;
  hasta([&] {
    r = prueba::informes_del_libro(app, "red")["red"];
    return r.is_object() || !p.vivo();
  });
  ASSERT_TRUE(r.is_object()) << "la vista no informo\n" << prueba::leer(app.dir / "errores.txt");
  // What the script did asked the user nothing.
  EXPECT_EQ(prueba::ventana_titulada(x.nombre, prueba::PREGUNTA), 0u);

  // The user clicks the link: the program asks, the user says yes, the
  // desktop gets the link.
  ASSERT_TRUE(clic(x.nombre, 700, 470));
  ASSERT_TRUE(prueba::responder(x.nombre, "a", true, [&] { return p.vivo(); })) << prueba::leer(app.dir / "errores.txt");
  ASSERT_TRUE(hasta([&] { return !prueba::lineas(app.abiertos()).empty(); }));
  unsigned long ventana = prueba::ventana_titulada(x.nombre, "Cuadrix");
  ASSERT_NE(ventana, 0u);
  ASSERT_TRUE(pedir_cierre(x.nombre, ventana));
  ASSERT_TRUE(p.esperar(60)) << "la ventana no se cerro; informe: " << r;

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

  // Not one connection reached the local server: no load, no preconnect of a
  // clicked link, no prefetch.
  EXPECT_EQ(servidor.visitas(), std::vector<std::string>{}) << "la pagina llego al servidor local";
  EXPECT_EQ(r["url"], "file://" + app.dir / "Plantillas/red/vista.html#tema=sistema&piel=oscuro");
  EXPECT_EQ(prueba::lineas(app.abiertos()), std::vector<std::string>{"https://example.org/clic"});
}
