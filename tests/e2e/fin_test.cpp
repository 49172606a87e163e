// Nothing acknowledged is lost at the end: the real program, with a save
// blocked by a spreadsheet's lock file and five rows acknowledged, ended by a
// signal, by the end of its input, or by "Cerrar sin guardar", leaves the rows
// in an unsaved copy in Respaldos/<id>/, and the next start names that copy.
#include <gtest/gtest.h>

#include <regex>

#include "app_prueba.h"
#include "libro/libro.h"
#include "sesion_prueba.h"
#include "x_dialogo.h"

using prueba::App;
namespace fs = std::filesystem;

namespace {

const json CINCO = {"fila 1", "fila 2", "fila 3", "fila 4", "fila 5"};

json notas(const App& app, const std::string& ruta) {
  json man = json::parse(prueba::leer(app.dir / "Plantillas/t/plantilla.json"));
  json r = json::array();
  const json leido = libro::leer(man, ruta);
  for (const auto& f : leido["hojas"]["Datos"]) r.push_back(f["nota"]);
  return r;
}

std::vector<std::string> copias_sin_guardar(const App& app) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(app.dir / "Respaldos/t", ec))
    if (f.path().filename().string().rfind("datos (sin guardar ", 0) == 0) r.push_back(f.path().string());
  return r;
}

// Checks what the end left: the workbook without the rows, one unsaved copy
// with all five; the next start's launcher reply names it (the five fields
// it always had, then `sin_guardar`), for that run only.
void quedaron_en_una_copia(App& app) {
  const std::string libro = app.dir / "Plantillas/t/datos.xlsx";
  EXPECT_EQ(notas(app, libro), json::array());
  auto copias = copias_sin_guardar(app);
  ASSERT_EQ(copias.size(), 1u);
  EXPECT_EQ(notas(app, copias[0]), CINCO);

  auto r = prueba::puente(app, {R"(["plantillas"])", R"(["plantillas"])"});
  ASSERT_EQ(r.size(), 2u);
  std::vector<std::string> campos;
  for (auto it = r[0]["r"].begin(); it != r[0]["r"].end(); ++it) campos.push_back(it.key());
  EXPECT_EQ(campos, (std::vector<std::string>{"lista", "abiertas", "carpeta", "tema", "ubicacion", "sin_guardar"}));
  json aviso = r[0]["r"]["sin_guardar"];
  ASSERT_EQ(aviso.size(), 1u) << aviso;
  EXPECT_EQ(aviso[0]["id"], "t");
  EXPECT_EQ(aviso[0]["ruta"], copias[0]);
  EXPECT_EQ(r[1]["r"]["sin_guardar"], aviso);
  auto despues = prueba::puente(app, {R"(["plantillas"])"});
  ASSERT_EQ(despues.size(), 1u);
  EXPECT_EQ(despues[0]["r"]["sin_guardar"], json::array());
}

TEST(Fin, ElPuenteQueTerminaConUnGuardadoBloqueadoDejaLoConfirmadoEnUnaCopia) {
  struct Caso {
    const char* que;
    int senal;  // 0: the end of its input
  } casos[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"fin de la entrada", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    App app;
    app.plantilla("t");
    prueba::escribir(app.dir / "Plantillas/t/.~lock.datos.xlsx#", ",otra,persona;");
    const std::string errores = app.dir / "errores.txt";
    {
      prueba::Sesion s(app, errores);
      ASSERT_TRUE(s.llamar({"estado", "t"}).contains("r"));
      for (const auto& n : CINCO) {
        json r = s.llamar({"fila_guardar", "t", "Datos", {{"nota", n}}});
        ASSERT_TRUE(r.contains("r")) << r;
        ASSERT_EQ(r["r"]["guardado"]["msg"], libro::MSG_ABIERTO);
      }
      ASSERT_TRUE(c.senal ? s.senal(c.senal) : s.terminar()) << "no terminó";
      EXPECT_TRUE(WIFEXITED(s.estado) && WEXITSTATUS(s.estado) == 1) << s.estado;
    }
    auto copias = copias_sin_guardar(app);
    ASSERT_EQ(copias.size(), 1u) << prueba::leer(errores);
    EXPECT_NE(prueba::leer(errores).find("No pude guardar los últimos cambios de t"), std::string::npos)
        << prueba::leer(errores);
    EXPECT_NE(prueba::leer(errores).find("Los cambios sin guardar de t quedaron en " + copias[0] + "."),
              std::string::npos)
        << prueba::leer(errores);
    quedaron_en_una_copia(app);
  }
}

const char* LANZADOR = R"(<!doctype html><meta charset="utf-8"><title>lanzador</title>
<script>window.cuadrix.api.abrir('t');</script>)";

// Saves five rows while the workbook is held open, then exports the sheet: the
// test's sign that all five were acknowledged. With `cerrar`, then asks the
// window to close, which brings up "Cambios sin guardar".
std::string vista(bool cerrar) {
  return std::string(R"(<!doctype html><meta charset="utf-8"><title>vista</title>
<script>
(async function () {
  var api = window.cuadrix.api;
  for (var i = 1; i <= 5; i++) await api.fila_guardar('t', 'Datos', { nota: 'fila ' + i });
  await api.exportar_csv('t', 'Datos');
)") + (cerrar ? "  await api.cerrar();\n" : "") + "})();\n</script>";
}

bool exportado(const App& app) {
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(app.dir / "Exportado", ec))
    if (f.path().extension() == ".csv") return true;
  return false;
}

TEST(Fin, LaVentanaQueTerminaConUnGuardadoBloqueadoDejaLoConfirmadoEnUnaCopia) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  struct Caso {
    const char* que;
    bool dialogo;  // closed first, so that "Cambios sin guardar" is on screen
    int senal;     // 0: "Cerrar sin guardar" chosen with the keyboard
  } casos[] = {{"SIGTERM", false, SIGTERM},
               {"SIGHUP", false, SIGHUP},
               {"SIGTERM con el diálogo abierto", true, SIGTERM},
               {"Cerrar sin guardar", true, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    App app;
    prueba::escribir(app.dir / "web/index.html", LANZADOR);
    app.plantilla("t", vista(c.dialogo));
    prueba::escribir(app.dir / "Plantillas/t/.~lock.datos.xlsx#", ",otra,persona;");
    auto env = app.entorno();
    env.push_back("DISPLAY=" + x.nombre);
    const std::string errores = app.dir / "errores.txt";
    prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", errores);
    ASSERT_TRUE(prueba::hasta([&] { return exportado(app) || !p.vivo(); })) << prueba::leer(errores);
    ASSERT_TRUE(p.vivo()) << prueba::leer(errores);
    unsigned long dialogo = 0;
    if (c.dialogo) {
      ASSERT_TRUE(prueba::hasta([&] {
        return (dialogo = prueba::ventana_titulada(x.nombre, "Cambios sin guardar")) != 0 || !p.vivo();
      }));
      ASSERT_NE(dialogo, 0u) << prueba::leer(errores);
    }
    if (c.senal) {
      ASSERT_EQ(kill(p.pid, c.senal), 0);
    } else {
      ASSERT_TRUE(prueba::pulsar(x.nombre, dialogo, "c", true));
    }
    ASSERT_TRUE(p.esperar(90)) << "la ventana no se cerró: " << prueba::leer(errores);
    EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) == 0) << p.estado;
    auto copias = copias_sin_guardar(app);
    ASSERT_EQ(copias.size(), 1u) << prueba::leer(errores);
    EXPECT_NE(prueba::leer(errores).find("Los cambios sin guardar de t quedaron en " + copias[0] + "."),
              std::string::npos)
        << prueba::leer(errores);
    quedaron_en_una_copia(app);
  }
}

}  // namespace
