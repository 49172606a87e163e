// The real program's bridge end to end through `cuadrix --puente`, in an app
// folder of the test's own with a fake desktop.
#include <gtest/gtest.h>

#include "puente/api.h"
#include "app_prueba.h"
#include "hostil/corpus.h"

using prueba::App;

namespace {

// Gives "-" when the reply has no url, so a call that should have navigated fails on a readable
// mismatch. Indexing a missing key of a const json would be undefined instead.
std::string fin_url(const json& r) { return r.contains("url") ? r["url"].get<std::string>() : std::string("-"); }

// Waits for the fake desktop to have been asked `n` times (it runs apart).
std::vector<std::string> abiertos(const App& app, size_t n) {
  // At most 100 waits of 50 ms, about 5 seconds. On timeout it gives back whatever arrived, so the
  // caller has to check the count itself.
  for (int i = 0; i < 100 && prueba::lineas(app.abiertos()).size() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return prueba::lineas(app.abiertos());
}

}  // namespace

// All the calls go to one run of the bridge, since each depends on the tabs the earlier ones left
// open. Reply i answers call i, so adding or removing a call shifts every index below it.
TEST(PuenteNavegacion, TresPestanasComoUnNavegador) {
  App app;
  for (const char* id : {"a", "b", "c"}) app.plantilla(id);
  // The second argument of cerrar_pestana is the tab to close, the third the one the window shows.
  // Only when the two match does the window move.
  auto r = prueba::puente(app, {
      R"(["abrir", "a"])", R"(["abrir", "b"])", R"(["abrir", "c"])",
      R"(["abrir", "c"])",                 // already open: no second tab, its view again
      R"(["cerrar_pestana", "c", "c"])",   // C shown: moves to B
      R"(["abrir", "c"])",
      R"(["cerrar_pestana", "a", "c"])",   // another tab: the window stays on C
      R"(["cerrar_pestana", "b", "b"])",   // B shown: moves to C
      R"(["cerrar_pestana", "c", "c"])",   // the last one: back to the launcher
      R"(["cerrar_pestana", "c"])",        // not open any more
      R"(["abrir", "a"])", R"(["volver"])", R"(["plantillas"])",
  });
  ASSERT_EQ(r.size(), 13u);
  std::string p = "file://" + app.dir / "Plantillas/", fin = "/vista.html#tema=sistema&piel=oscuro";
  std::string lanzador = "file://" + app.dir / "web/index.html#tema=sistema&piel=oscuro";

  // The navigation travels as "url" beside "r", not inside it. Comparing the whole object also
  // catches a key too many.
  EXPECT_EQ(r[0], json({{"r", {{"ok", true}, {"abiertas", {"a"}}}}, {"url", p + "a" + fin}}));
  EXPECT_EQ(r[2]["r"]["abiertas"], json({"a", "b", "c"}));
  EXPECT_EQ(r[3], json({{"r", {{"ok", true}, {"abiertas", {"a", "b", "c"}}}}, {"url", p + "c" + fin}}));
  // Closing C in [a, b, c] leaves [a, b]. C had no tab after it, so the neighbour is the one
  // before, b.
  EXPECT_EQ(r[4], json({{"r", {{"ok", true}, {"abiertas", {"a", "b"}}, {"vecina", "b"}, {"navego", true}}},
                        {"url", p + "b" + fin}}));
  // Closing the first tab gives the one that followed it as neighbour, here b. It is reported even
  // though the window stays, and the whole comparison proves that no url was sent.
  EXPECT_EQ(r[6], json({{"r", {{"ok", true}, {"abiertas", {"b", "c"}}, {"vecina", "b"}, {"navego", false}}}}));
  EXPECT_EQ(r[7]["r"]["vecina"], "c");
  EXPECT_EQ(fin_url(r[7]), p + "c" + fin);
  // json::array() is needed for the empty list: a bare {} would build null and never equal [].
  EXPECT_EQ(r[8], json({{"r", {{"ok", true}, {"abiertas", json::array()}, {"vecina", nullptr}, {"navego", true}}},
                        {"url", lanzador}}));
  // A refused close still reports the tabs, but carries neither navego nor url.
  EXPECT_EQ(r[9], json({{"r", {{"ok", false}, {"error", "Esa plantilla no esta abierta."},
                               {"abiertas", json::array()}, {"vecina", nullptr}}}}));
  EXPECT_EQ(r[11], json({{"r", {{"ok", true}}}, {"url", lanzador}}));
  EXPECT_EQ(r[12]["r"]["abiertas"], json({"a"}));  // volver keeps the tabs
}

// The shown tab may come as any JSON value. The number 7 and the string "7" both match the
// template 7, while 7.0 does not, as its text differs. Empty or false values count as no tab
// shown.
TEST(PuenteNavegacion, ActualSeComparaPorSuTextoYVacioNoCuenta) {
  App app;
  app.plantilla("7");
  struct Caso {
    const char* actual;
    bool navego;
  } casos[] = {{"7", true}, {"\"7\"", true}, {"null", false}, {"false", false}, {"0", false},
               {"\"\"", false}, {"[]", false}, {"{}", false}, {"7.0", false}, {"\"8\"", false}};
  std::vector<std::string> entrada;
  // Each case opens the template again because the close before it removed the tab, whether or not
  // the window moved.
  for (const auto& c : casos) {
    entrada.push_back(R"(["abrir", "7"])");
    entrada.push_back(std::string(R"(["cerrar_pestana", "7", )") + c.actual + "]");
  }
  auto r = prueba::puente(app, entrada);
  ASSERT_EQ(r.size(), entrada.size());
  for (size_t i = 0; i < std::size(casos); ++i) {
    // Two calls for each case, so the close of case i is reply 2i + 1: case 0 reads r[1], case 1
    // reads r[3].
    const json& cierre = r[2 * i + 1];
    EXPECT_EQ(cierre["r"]["navego"], casos[i].navego) << casos[i].actual;
    EXPECT_EQ(cierre.contains("url"), casos[i].navego) << casos[i].actual;
  }
}

TEST(PuenteNavegacion, SinVistaODesconocidaNadaCambia) {
  App app;
  app.plantilla("a");
  app.plantilla("sinvista", "");
  auto r = prueba::puente(app, {R"(["abrir", "a"])", R"(["abrir", "sinvista"])", R"(["abrir", "nadie"])",
                                R"(["estado", "nadie"])", R"(["plantillas"])"});
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1], json({{"r", {{"ok", false}, {"error", "A esa plantilla le falta su vista.html"}}}}));
  EXPECT_EQ(r[2], json({{"r", {{"ok", false}, {"error", "No encuentro la plantilla nadie"}}}}));
  // An unknown template is an ordinary result with ok false for abrir, but an error under "x" for
  // estado.
  EXPECT_EQ(r[3], json({{"x", "plantilla desconocida: nadie"}}));
  // The two failed opens neither added a tab nor closed the one already there.
  EXPECT_EQ(r[4]["r"]["abiertas"], json({"a"}));
  EXPECT_FALSE(std::filesystem::exists(app.dir / "Plantillas/sinvista/datos.xlsx"));
}

TEST(PuenteProtocolo, SoloLineasDeRespuestaYCerrarTermina) {
  App app;
  // A template whose description cannot be parsed, so that the scan has something to complain
  // about.
  prueba::escribir(app.dir / "Plantillas/rota/plantilla.json", "{no es json");
  auto r = prueba::puente(app, {"", "esto no es json", R"(["hoy"])", "   ", R"(["hoy", 1])", R"(["plantillas"])",
                                R"(["instalar_elegir"])", R"(["copiar", "x"])",
                                R"(["instalar_soltado", "x.zip", "no es base64 %%"])", R"(["cerrar"])", R"(["hoy"])"});
  // Eleven lines go in: two are blank and one follows cerrar, which leaves eight replies. The
  // blank ones take no index, so r[0] answers the line that is not JSON.
  ASSERT_EQ(r.size(), 8u);  // blank lines skipped, nothing after cerrar
  EXPECT_TRUE(r[0]["x"].get<std::string>().rfind("Línea que no es JSON", 0) == 0) << r[0];
  EXPECT_EQ(r[1]["r"].get<std::string>().size(), 10u);
  EXPECT_EQ(r[2], json({{"x", "hoy recibe 0 argumentos, no 1."}}));
  EXPECT_EQ(r[3]["r"]["carpeta"], app.dir / "Plantillas");
  EXPECT_EQ(r[4]["r"]["ok"], false);
  // Without a window to choose a file in, the call must fail with a reason and not pass for a
  // choice the user cancelled.
  EXPECT_FALSE(r[4]["r"].contains("cancelado"));
  EXPECT_FALSE(r[4]["r"]["error"].get<std::string>().empty());
  EXPECT_EQ(r[5]["r"]["ok"], false);
  EXPECT_EQ(r[6]["r"]["ok"], false);
  EXPECT_EQ(r[6]["r"]["error"].get<std::string>().rfind("No pude leer el archivo (", 0), 0u) << r[6];
  EXPECT_EQ(r[7], json({{"r", {{"ok", true}}}}));
  // The scan's diagnostic went to standard error, not into the protocol.
  EXPECT_NE(prueba::leer(app.dir / "puente-errores.txt").find("rota"), std::string::npos);
}

TEST(PuenteEscritorio, EnlacesPermitidosLleganAlEscritorioYLosDemasNo) {
  App app;
  // The javascript line needs the raw string delimiter j, because its text contains the )" that
  // would end a plain raw string. Leading spaces, a scheme in capitals and a number are refused
  // too.
  auto r = prueba::puente(app, {R"(["abrir_url", "https://bcv.org.ve/tasa?x=1&y=2"])",
                                R"(["abrir_url", "mailto:ana@negocio.com"])", R"(["abrir_url", "file:///etc/passwd"])",
                                R"j(["abrir_url", "javascript:alert(1)"])j", R"(["abrir_url", "  https://a.com"])",
                                R"(["abrir_url", "HTTP://A.COM"])", R"(["abrir_url", 7])"});
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0], json({{"r", {{"ok", true}}}}));
  EXPECT_EQ(r[1], json({{"r", {{"ok", true}}}}));
  for (size_t i = 2; i < r.size(); ++i)
    EXPECT_EQ(r[i], json({{"r", {{"ok", false}, {"error", "Enlace no permitido."}}}})) << i;
  // The wait ends as soon as two addresses arrive, so by itself it could miss a refused one coming
  // later. Hence the pause and the second reading.
  auto a = abiertos(app, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing else arrives late
  a = prueba::lineas(app.abiertos());
  // The desktop's handlers run apart and may finish in either order.
  std::sort(a.begin(), a.end());
  EXPECT_EQ(a, (std::vector<std::string>{"https://bcv.org.ve/tasa?x=1&y=2", "mailto:ana@negocio.com"}));
}

TEST(PuenteEscritorio, CarpetasYLibro) {
  App app;
  app.plantilla("a");
  auto r = prueba::puente(app, {R"(["abrir_libro", "a"])", R"(["abrir_libro", "nadie"])",
                                R"(["abrir_carpeta_plantillas"])", R"(["abrir_carpeta"])", R"(["abrir", "a"])",
                                R"(["abrir_libro", "a"])"});
  ASSERT_EQ(r.size(), 6u);
  // No workbook yet: the system's message for a missing file.
  EXPECT_EQ(r[0]["r"]["ok"], false);
  EXPECT_NE(r[0]["r"]["error"].get<std::string>().find("datos.xlsx"), std::string::npos) << r[0];
  EXPECT_EQ(r[1], json({{"r", {{"ok", false}, {"error", "'nadie'"}}}}));
  EXPECT_EQ(r[2], json({{"r", {{"ok", true}}}}));
  EXPECT_EQ(r[3], json({{"r", {{"ok", true}, {"ruta", app.dir / "Exportado"}}}}));
  EXPECT_TRUE(std::filesystem::is_directory(app.dir / "Exportado"));
  // The same call failed as r[0]; opening the template in between is what created its workbook.
  EXPECT_EQ(r[5], json({{"r", {{"ok", true}}}}));
  // Three of the six calls reach the desktop: both folders and the second abrir_libro.
  auto a = abiertos(app, 3);
  ASSERT_EQ(a.size(), 3u);
  std::sort(a.begin(), a.end());
  // The handler gets each as a local path or a file URI, as GIO chooses.
  auto tiene = [&](const std::string& fin) {
    // Compares endings, so a path and its file URI both match. The size check comes first because
    // the unsigned subtraction would wrap on a shorter line.
    for (const auto& l : a)
      if (l.size() >= fin.size() && l.compare(l.size() - fin.size(), fin.size(), fin) == 0) return true;
    return false;
  };
  EXPECT_TRUE(tiene(app.dir / "Plantillas")) << ::testing::PrintToString(a);
  EXPECT_TRUE(tiene(app.dir / "Exportado")) << ::testing::PrintToString(a);
  EXPECT_TRUE(tiene(app.dir / "Plantillas/a/datos.xlsx")) << ::testing::PrintToString(a);
}

TEST(PuenteEscritorio, SinGestorDeArchivosLaCarpetaVaAlNavegador) {
  App app;
  // Leaves handlers for web addresses only, so nothing is registered to open a folder.
  app.mimes({"x-scheme-handler/http", "x-scheme-handler/https"});
  auto r = prueba::puente(app, {R"(["abrir_carpeta"])", R"(["abrir_carpeta_plantillas"])"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], json({{"r", {{"ok", true}, {"ruta", app.dir / "Exportado"}}}}));
  EXPECT_EQ(r[1]["r"]["ok"], false);  // no fallback for the templates folder: the desktop's message
  EXPECT_FALSE(r[1]["r"]["error"].get<std::string>().empty());
  auto a = abiertos(app, 1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(a[0] == "file://" + app.dir / "Exportado" || a[0] == app.dir / "Exportado") << a[0];
}

// A plain file sits where the templates folder should be, so the folder cannot be created.
TEST(Arranque, UnEscaneoFallidoTerminaConSuTextoAntesDeLaVentana) {
  App app;
  prueba::escribir(app.dir / "Plantillas", "un archivo donde iba la carpeta");
  auto env = app.entorno();
  env.push_back("DISPLAY=:9999");  // no window could be shown anyway: the scan fails first
  // Runs with a window and as a bridge must fail alike. The first element names its type so that
  // the second can be a bare list.
  for (auto args : {std::vector<std::string>{app.dir / "cuadrix"}, {app.dir / "cuadrix", "--puente"}}) {
    prueba::Proceso p(args, env, "", app.dir / "salida.txt", app.dir / "errores.txt");
    ASSERT_TRUE(p.esperar(30));
    EXPECT_TRUE(WIFEXITED(p.estado) && WEXITSTATUS(p.estado) != 0);
    EXPECT_NE(prueba::leer(app.dir / "errores.txt").find("No pude crear la carpeta de plantillas"), std::string::npos)
        << prueba::leer(app.dir / "errores.txt");
    // Standard output carries the bridge's replies, so the failure may not leave a word there.
    EXPECT_EQ(prueba::leer(app.dir / "salida.txt"), "");
  }
}

// The hostile lines through the real program: each fails alone, with its
// reason, and the bridge answers the next line.
TEST(PuenteProtocolo, LineasHostilesFallanSolasYElProgramaSigue) {
  App app;
  app.plantilla("a");
  auto lineas = prueba::hostil::lineas_puente(app::API::operaciones());
  // A harmless call at the end shows that the bridge still answers after all the hostile ones.
  lineas.push_back(R"(["hoy"])");
  auto r = prueba::puente(app, lineas);
  ASSERT_EQ(r.size(), lineas.size()) << prueba::leer(app.dir / "puente-errores.txt");
  const size_t ops = app::API::operaciones().size();
  // The corpus starts with one line for each operation, nested too deeply. The lines checked after
  // this loop are therefore found by their offset from ops.
  for (size_t i = 0; i < ops; ++i) EXPECT_NE(r[i].value("x", "").find("niveles"), std::string::npos) << r[i];
  EXPECT_NE(r[ops].value("x", "").find("NUL"), std::string::npos) << r[ops];
  EXPECT_NE(r[ops + 1].value("x", "").find("NUL"), std::string::npos) << r[ops + 1];
  // The length is given because the text holds a NUL, where a plain C string would stop: 23
  // characters of message plus a, NUL and b make 26.
  EXPECT_EQ(r[ops + 2], json({{"x", std::string("plantilla desconocida: a\0b", 26)}}));
  EXPECT_NE(r[ops + 4].value("x", "").find("niveles"), std::string::npos) << r[ops + 4];
  EXPECT_TRUE(r.back().contains("r")) << r.back();
}
