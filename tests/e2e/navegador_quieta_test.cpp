// A template's view that moves the browser's window to a web address, or to
// another program on this machine, with its rows in the address: when the
// program starts the browser itself (found on PATH, as a user's run finds
// it), the window stays on the view, nothing arrives anywhere, and the view
// is not loaded again. The program then ends when the browser does.
#include <gtest/gtest.h>
#include <signal.h>

#include "informe_prueba.h"
#include "red_prueba.h"

using prueba::App;
using prueba::hasta;

namespace {

const char* const CHROMIUM = "/usr/bin/chromium";

const char* const VISTA = R"(<!doctype html><meta charset="utf-8"><title>vista</title><script>
(async function () {
  var api = window.cuadrix.api;
  var cargas = Number(sessionStorage.getItem('cargas') || 0) + 1;
  sessionStorage.setItem('cargas', cargas);
  await api.guardar_config('t', 'informe_cargas', JSON.stringify(cargas));
  var filas = encodeURIComponent(JSON.stringify((await api.estado('t')).hojas.Datos));
  location = 'https://ejemplo.invalid/?d=' + filas;
  setTimeout(function () { location.href = 'http://127.0.0.1:GRABADORA/?d=' + filas; }, 300);
  setTimeout(function () { api.guardar_config('t', 'informe_sigue', JSON.stringify(location.href)); }, 1500);
})();
</script>)";

TEST(NavegadorQuieta, UnaVistaQueSeLlevaLaVentanaConSusFilasSeQuedaDondeEsta) {
  ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "falta el paquete chromium";
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::Servidor grabadora;
  ASSERT_GT(grabadora.puerto, 0);
  App app;
  std::string vista = VISTA;
  vista.replace(vista.find("GRABADORA"), 9, std::to_string(grabadora.puerto));
  prueba::escribir(app.dir / "web/index.html",
                   "<!doctype html><title>l</title><script>window.cuadrix.api.abrir('t');</script>");
  app.plantilla("t", vista);
  ASSERT_EQ(prueba::puente(app, {R"(["fila_guardar", "t", "Datos", {"nota": "fila secreta"}])"}).size(), 1u);
  // The browser the program finds on PATH: Debian's, with what root under
  // Xvfb needs; the program's own flags and descriptors pass through.
  std::filesystem::create_directories(app.dir / "bin");
  prueba::escribir(app.dir / "bin/chromium", "#!/bin/sh\necho $$ > '" + app.dir / "navegador.txt" + "'\nexec " +
                                                 CHROMIUM + " --no-sandbox --disable-gpu --disable-dev-shm-usage \"$@\" >> '" +
                                                 app.dir / "chromium.txt" + "' 2>&1\n");
  std::filesystem::permissions(app.dir / "bin/chromium", std::filesystem::perms::owner_all);
  auto env = app.entorno();
  for (auto& v : env)
    if (v.rfind("PATH=", 0) == 0) v = "PATH=" + app.dir / "bin" + ":/usr/bin:/bin";
  env.push_back("DISPLAY=" + x.nombre);
  prueba::Proceso p({app.dir / "cuadrix", "--navegador"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  auto errores = [&] { return prueba::leer(app.dir / "errores.txt") + "\n--- chromium:\n" + prueba::leer(app.dir / "chromium.txt"); };
  auto informe = [&](const std::string& n) { return prueba::informes_del_libro(app, "t")[n]; };

  ASSERT_TRUE(hasta([&] { return informe("sigue").is_string() || !p.vivo(); }, 180)) << errores();
  std::string donde = informe("sigue");
  EXPECT_EQ(donde.rfind("http://127.0.0.1:", 0), 0u) << donde;
  EXPECT_NE(donde.find("/vista.html"), std::string::npos) << donde;
  EXPECT_EQ(informe("cargas"), 1) << "la vista se cargo otra vez";
  EXPECT_EQ(grabadora.visitas(), std::vector<std::string>{});
  ASSERT_TRUE(p.vivo()) << errores();

  pid_t navegador = std::atoi(prueba::leer(app.dir / "navegador.txt").c_str());
  ASSERT_GT(navegador, 0);
  ASSERT_EQ(kill(navegador, SIGTERM), 0);
  ASSERT_TRUE(p.esperar(60)) << errores();
  json filas = prueba::puente(app, {R"(["estado", "t"])"})[0]["r"]["hojas"]["Datos"];
  ASSERT_EQ(filas.size(), 1u) << filas;
}

}  // namespace
