// A web or mail address that a template's view asks for leaves the program
// only after the user's word, in the real window under an X server of the
// test's own: abrir_url, a link the user clicks (a transparent one laid over
// the page's button) and window.open from the user's click, each answered both
// ways through the keyboard; what the fake desktop received is the proof.
// While the question waits, the view's other calls go on. The same run is
// made in the browser front end (Debian's Chromium, through a wrapper that adds
// what root needs), where the question is a dialog of the desktop's own too:
// a question drawn in the page could be answered by the page.
#include <gtest/gtest.h>

#include <filesystem>

#include "pregunta_prueba.h"

using prueba::App;
using prueba::clic;
using prueba::hasta;

bool pedir_cierre(const std::string& pantalla, unsigned long ventana);

namespace {

// The view: two addresses through abrir_url (a state call and a report made
// while the first question waits), then a transparent link over its «Guardar»
// button, and after two clicks on it a layer whose click opens a window.
const char* VISTA = R"js(<!doctype html><meta charset="utf-8"><title>vista</title>
<body style="margin:0">
<button id="guardar" style="position:fixed;left:600px;top:400px;width:200px;height:100px">Guardar</button>
<script>
(async function () {
  var api = window.cuadrix.api;
  function informe(n, v) { return api.guardar_config('t', 'informe_' + n, JSON.stringify(v)); }
  var si = api.abrir_url('https://example.org/si?filas=1');
  await informe('durante', (await api.estado('t')).id);
  await informe('si', await si);
  await informe('no', await api.abrir_url('mailto:ana@negocio.com?body=filas'));
  var clics = 0, capa = document.createElement('a');
  capa.href = 'https://example.org/transparente?filas=2';
  capa.style.cssText = 'position:fixed;inset:0;display:block;opacity:0;z-index:9';
  capa.addEventListener('click', function () {
    if (++clics < 2) return;
    setTimeout(function () {
      capa.remove();
      var otra = document.createElement('div');
      otra.style.cssText = 'position:fixed;inset:0;z-index:9';
      otra.addEventListener('click', function () { window.open('https://example.org/ventana?filas=3'); });
      document.body.appendChild(otra);
      informe('capa', 2);
    }, 0);
  });
  document.body.appendChild(capa);
  await informe('listo', true);
})();
</script>)js";

// The browser as tests start it: Debian's Chromium without its sandbox (root).
std::string envoltorio(const App& app) {
  std::string guion = app.dir / "navegador.sh";
  prueba::escribir(guion, "#!/bin/sh\nexec /usr/bin/chromium --no-sandbox --disable-gpu --disable-dev-shm-usage "
                          "--user-data-dir='" + app.dir / "perfil" + "' --no-first-run --window-size=1420,940 "
                          "--app=\"$1\" > '" + app.dir / "chromium.txt" + "' 2>&1\n");
  std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
  return guion;
}

class Enlaces : public ::testing::TestWithParam<bool> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Frentes, Enlaces, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "Navegador" : "Gtk"); });

TEST_P(Enlaces, UnaDireccionSaleSoloSiLaPersonaDiceQueSi) {
  const bool navegador = GetParam();
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  prueba::escribir(app.dir / "web/index.html",
                   "<!doctype html><title>inicio</title><script>window.cuadrix.api.abrir('t');</script>");
  app.plantilla("t", VISTA);
  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  env.push_back("GIO_USE_PROXY_RESOLVER=dummy");
  std::vector<std::string> orden = {app.dir / "cuadrix"};
  if (navegador) {
    env.push_back("CUADRIX_NAVEGADOR=" + envoltorio(app));
    orden.push_back("--navegador");
  }
  prueba::Proceso p(orden, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  auto errores = [&] { return prueba::leer(app.dir / "errores.txt"); };
  auto informe = [&](const std::string& n) { return prueba::informes_del_libro(app, "t")[n]; };
  auto recibido = [&] { return prueba::lineas(app.abiertos()); };
  auto responder = [&](const std::string& tecla, bool alt) {
    return prueba::responder(x.nombre, tecla, alt, [&] { return p.vivo(); });
  };
  using V = std::vector<std::string>;

  // abrir_url asks; before the answer the view's other calls run and write.
  ASSERT_TRUE(hasta([&] { return prueba::ventana_titulada(x.nombre, prueba::PREGUNTA) || !p.vivo(); })) << errores();
  ASSERT_TRUE(hasta([&] { return informe("durante") == "t"; })) << "una llamada espero a la pregunta\n" << errores();
  EXPECT_EQ(recibido(), V{});
  ASSERT_TRUE(responder("a", true)) << errores();  // Alt+A: «Abrir»
  ASSERT_TRUE(hasta([&] { return informe("si").is_object(); })) << errores();
  EXPECT_EQ(informe("si"), json({{"ok", true}}));

  ASSERT_TRUE(responder("n", true)) << errores();  // Alt+N: «No»
  ASSERT_TRUE(hasta([&] { return informe("listo") == true; })) << errores();
  EXPECT_EQ(informe("no"), json({{"ok", false}, {"cancelado", true}}));

  // The user clicks «Guardar», under which lies a transparent link: asked,
  // refused with Escape; clicked again: asked, opened.
  ASSERT_TRUE(clic(x.nombre, 700, 450));
  ASSERT_TRUE(responder("Escape", false)) << errores();
  ASSERT_TRUE(clic(x.nombre, 700, 450));
  ASSERT_TRUE(responder("a", true)) << errores();
  // A window the page opens from the user's click: asked, refused with Enter
  // (the default answer is no), then asked again and opened.
  ASSERT_TRUE(hasta([&] { return informe("capa") == 2; })) << errores();
  ASSERT_TRUE(clic(x.nombre, 500, 300));
  ASSERT_TRUE(responder("Return", false)) << errores();
  ASSERT_TRUE(clic(x.nombre, 700, 450));
  ASSERT_TRUE(responder("a", true)) << errores();

  ASSERT_TRUE(hasta([&] { return recibido().size() >= 3; })) << errores();
  // The browser's window takes the page's title.
  unsigned long ventana = prueba::ventana_titulada(x.nombre, navegador ? "vista" : "Cuadrix");
  ASSERT_NE(ventana, 0u);
  ASSERT_TRUE(pedir_cierre(x.nombre, ventana));
  ASSERT_TRUE(p.esperar(60)) << errores();
  EXPECT_EQ(recibido(), (V{"https://example.org/si?filas=1", "https://example.org/transparente?filas=2",
                           "https://example.org/ventana?filas=3"}));
}
