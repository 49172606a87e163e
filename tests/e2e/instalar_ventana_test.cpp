// Dropping a package that replaces an installed template onto the real window,
// under an X server of the test's own: the program asks in a dialog of its own,
// a person answers with the keyboard, «Cancelar» installs nothing and
// «Reemplazar» installs the package over the template, keeping its workbook.
// The launcher page reports each reply by the theme it stores, the one thing
// every page may change.
#include <gtest/gtest.h>

#include <set>

#include "app_prueba.h"
#include "base64_prueba.h"
#include "instalador/paquete_prueba.h"
#include "x_dialogo.h"

using prueba::App;
using prueba::hasta;
namespace fs = std::filesystem;

namespace {

// Every path below `raiz`, relative to it.
std::set<std::string> arbol(const std::string& raiz) {
  std::set<std::string> r;
  for (auto& e : fs::recursive_directory_iterator(raiz)) r.insert(fs::relative(e.path(), raiz).string());
  return r;
}

const char* const MANIFIESTO =
    R"({"id": "caja", "nombre": "Caja chica", "hojas": [{"nombre": "Datos", "cols": [{"k": "id", "tipo": "entero"}, {"k": "nota"}]}]})";
const char* const MANIFIESTO_NUEVO =
    R"({"id": "caja", "nombre": "Caja chica 2", "hojas": [{"nombre": "Datos", "cols": [{"k": "id", "tipo": "entero"}, {"k": "nota"}]}]})";

// The launcher drops the same package twice and stores, after each reply, a
// theme that says what came back: "oscuro" for a cancel, "claro" for an
// update, "sistema" for anything else.
std::string lanzador(const std::string& paquete) {
  return R"(<!doctype html><meta charset="utf-8"><title>lanzador</title>
<script>
(async function () {
  var api = window.cuadrix.api, b64 = ')" +
         prueba::base64(paquete) + R"(';
  function dijo(r, que) { return api.guardar_tema(que ? (r.ok ? 'claro' : 'oscuro') : 'sistema'); }
  var r = await api.instalar_soltado('caja.zip', 'data:application/zip;base64,' + b64).catch(function (e) { return {}; });
  await dijo(r, r.ok === false && r.cancelado === true && !('error' in r));
  r = await api.instalar_soltado('caja.zip', b64).catch(function (e) { return {}; });
  await dijo(r, r.ok === true && r.puestas.length === 1 && r.puestas[0].actualizada === true);
})();
</script>)";
}

}  // namespace

TEST(InstalarEnLaVentana, ReemplazarUnaPlantillaInstaladaPreguntaPrimero) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  App app;
  // The X server starts afresh whenever its last client leaves, and a program
  // connecting right then fails: the test looks for the dialog with short
  // connections of its own, so one client stays connected throughout.
  prueba::Proceso testigo({"/usr/bin/xprop", "-display", x.nombre, "-root", "-spy"}, {"PATH=/usr/bin:/bin"}, "",
                          app.dir / "xprop.txt", app.dir / "xprop-errores.txt");
  ASSERT_TRUE(hasta([&] { return !prueba::leer(app.dir / "xprop.txt").empty() || !testigo.vivo(); }));
  ASSERT_TRUE(testigo.vivo()) << prueba::leer(app.dir / "xprop-errores.txt");
  prueba::escribir(app.dir / "Plantillas/caja/plantilla.json", MANIFIESTO);
  prueba::escribir(app.dir / "Plantillas/caja/vista.html", "<!doctype html><title>vieja</title>");
  auto r = prueba::puente(app, {R"(["fila_guardar", "caja", "Datos", {"id": 1, "nota": "mío"}])"});
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0]["r"]["guardado"]["ok"], true) << r[0];
  const std::string libro = prueba::leer(app.dir / "Plantillas/caja/datos.xlsx");
  const auto antes = arbol(app.dir / "Plantillas");

  const std::string zip = app.dir / "caja.zip";
  prueba::hacer_zip(zip, {{"caja/plantilla.json", MANIFIESTO_NUEVO},
                          {"caja/vista.html", "<!doctype html><title>nueva</title>"},
                          {"caja/datos.xlsx", "EL LIBRO DE EJEMPLO DEL PAQUETE"},
                          {"caja/img/logo.png", "png"}});
  prueba::escribir(app.dir / "web/index.html", lanzador(prueba::leer(zip)));

  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
  const std::string ajustes = app.dir / "ajustes.json";
  auto tema = [&] {
    json a = json::parse(prueba::leer(ajustes), nullptr, false);
    return a.is_object() ? a.value("tema", "") : "";
  };
  auto dialogo = [&] {
    unsigned long d = 0;
    hasta([&] { return (d = prueba::ventana_titulada(x.nombre, "Reemplazar plantilla")) != 0 || !p.vivo(); });
    return d;
  };

  // «Cancelar» (Alt+C): nothing is installed, the reply is a cancel.
  unsigned long d = dialogo();
  ASSERT_NE(d, 0u) << prueba::leer(app.dir / "errores.txt");
  ASSERT_TRUE(prueba::pulsar(x.nombre, d, "c", true));
  ASSERT_TRUE(hasta([&] { return !tema().empty(); })) << prueba::leer(app.dir / "errores.txt");
  EXPECT_EQ(tema(), "oscuro");
  EXPECT_EQ(arbol(app.dir / "Plantillas"), antes);
  EXPECT_EQ(prueba::leer(app.dir / "Plantillas/caja/plantilla.json"), MANIFIESTO);
  EXPECT_EQ(prueba::leer(app.dir / "Plantillas/caja/datos.xlsx"), libro);

  // «Reemplazar» (Alt+R): the package's files, the user's workbook.
  d = dialogo();
  ASSERT_NE(d, 0u) << prueba::leer(app.dir / "errores.txt");
  ASSERT_TRUE(prueba::pulsar(x.nombre, d, "r", true));
  ASSERT_TRUE(hasta([&] { return tema() != "oscuro"; })) << prueba::leer(app.dir / "errores.txt");
  EXPECT_EQ(tema(), "claro");
  EXPECT_EQ(prueba::leer(app.dir / "Plantillas/caja/plantilla.json"), MANIFIESTO_NUEVO);
  EXPECT_EQ(prueba::leer(app.dir / "Plantillas/caja/vista.html"), "<!doctype html><title>nueva</title>");
  EXPECT_EQ(prueba::leer(app.dir / "Plantillas/caja/img/logo.png"), "png");
  EXPECT_EQ(prueba::leer(app.dir / "Plantillas/caja/datos.xlsx"), libro);
  EXPECT_TRUE(p.vivo());
}
