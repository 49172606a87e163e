#include <gtest/gtest.h>

#include <regex>

#include "e2e/app_prueba.h"
#include "libro/libro.h"
#include "libro/numeros_prueba.h"

namespace fs = std::filesystem;

namespace {

const std::string RAYA(66, '=');

// The theme section of a run with at least one view, all checks passing, and
// the heading of the tab section after it.
const std::vector<std::string> SECCION_TEMA = {
      "PRUEBA tema",
      "   OK    el boton pone la pagina en claro  ·  fondo=rgb(247, 248, 252) tinta=rgb(20, 20, 31)",
      "   OK    en claro la tinta es oscura, no gris sobre blanco  ·  color=rgb(20, 20, 31)",
      "   OK    y vuelve a oscuro  ·  fondo=rgb(10, 10, 17)",
      "   OK    el tema aguanta el cambio de plantilla  ·  data-tema=claro fondo=rgb(247, 248, 252)",
      "   OK    la preferencia queda guardada del lado del programa  ·  ajustes.json dice «claro»",
      "",
      "PRUEBA cerrar pestana",
};

// Runs `cuadrix --probar` in an app folder with the program's web/ and these
// templates; the report's lines (empty lines kept). Fails the test when the
// run does not end by itself within `segundos`.
std::vector<std::string> probar(prueba::App& app, int segundos, const std::vector<std::string>& mas_entorno = {},
                                const std::vector<std::string>& mas_args = {}) {
  fs::copy(std::string(CX_BUILD) + "/web", app.dir / "web", fs::copy_options::recursive);
  fs::create_directories(app.dir / "Plantillas");
  prueba::PantallaX x;
  EXPECT_FALSE(x.nombre.empty()) << "no X server";
  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  env.insert(env.end(), mas_entorno.begin(), mas_entorno.end());
  std::vector<std::string> args = {app.dir / "cuadrix", "--probar"};
  args.insert(args.end(), mas_args.begin(), mas_args.end());
  prueba::Proceso p(args, env, "", app.dir / "informe.txt", app.dir / "errores.txt");
  bool termino = p.esperar(segundos);
  if (!termino) p.terminar();
  EXPECT_TRUE(termino) << "the run did not end by itself within " << segundos << " s";
  std::vector<std::string> r;
  std::ifstream f(app.dir / "informe.txt");
  for (std::string l; std::getline(f, l);) r.push_back(l);
  std::string todo;
  for (const auto& l : r) todo += l + "\n";
  std::cout << todo << prueba::leer(app.dir / "errores.txt");
  return r;
}

void copiar_ejemplo(prueba::App& app, const std::string& id) {
  fs::create_directories(app.dir / "Plantillas");
  fs::copy(std::string(CX_FUENTE) + "/plantillas/" + id, app.dir / ("Plantillas/" + id), fs::copy_options::recursive);
}

// The launcher line, whatever the run location says.
void lanzador_ini(const std::string& l, int tarjetas) {
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l, m, std::regex(R"(PRUEBA lanzador-ini  (\{.*\}))"))) << l;
  json d = json::parse(m[1].str());
  EXPECT_EQ(d["tarjetas"], tarjetas);
  EXPECT_TRUE(d["aviso"].is_boolean() && d["franja"].is_boolean());
  EXPECT_EQ(d["tema"], "oscuro");  // no desktop to ask: "sistema" is dark
}

}  // namespace

TEST(Probar, LasTresPlantillasDeEjemplo) {
  prueba::App app;
  const std::vector<std::string> ids = {"arqueo-caja", "cuentas-por-cobrar", "inventario"};
  for (const auto& id : ids) copiar_ejemplo(app, id);
  auto r = probar(app, 52 + 68);  // its waits add up to 52 s
  ASSERT_EQ(r.size(), 24u);
  lanzador_ini(r[0], 3);
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string cabeza = "PRUEBA " + ids[i] + std::string(ids[i].size() < 14 ? 14 - ids[i].size() : 0, ' ') + " ";
    ASSERT_EQ(r[1 + i].rfind(cabeza, 0), 0u) << r[1 + i];
    json d = json::parse(r[1 + i].substr(cabeza.size()));
    EXPECT_EQ(d["api"], true) << ids[i];
    EXPECT_EQ(d["cargado"], true) << ids[i];
    EXPECT_EQ(d["pestanas"], i + 1) << ids[i];
    EXPECT_EQ(d["cierres"], i + 1) << ids[i];
    EXPECT_EQ(d["tema"], "oscuro") << ids[i];
    EXPECT_EQ(d["fondo"], "rgb(10, 10, 17)") << ids[i];
    EXPECT_FALSE(d["kpi"].get<std::string>().empty()) << ids[i];
    EXPECT_GT(d["filas"].get<int>(), 0) << ids[i];
    EXPECT_FALSE(d["titulo"].get<std::string>().empty()) << ids[i];
  }
  std::vector<std::string> resto = {""};
  resto.insert(resto.end(), SECCION_TEMA.begin(), SECCION_TEMA.end());
  resto.insert(resto.end(), {
      "   OK    todas las vistas pintan la barra de pestanas  ·  sin barra: ninguna",
      "   OK    la barra muestra las abiertas con su X  ·  2 pestanas · 2 cierres",
      "   OK    cerrar la activa salta a la vecina  ·  vecina=arqueo-caja · titulo=" +
          json::parse(r[1].substr(22))["titulo"].get<std::string>(),
      "   OK    la X quita esa pestana y la ventana no se mueve  ·  1 pestanas · sigue en «" +
          json::parse(r[2].substr(26))["titulo"].get<std::string>() + "» · abiertas=['cuentas-por-cobrar']",
      "   OK    sin pestanas vuelve al lanzador  ·  3 tarjetas en el lanzador",
      "   OK    cerrar no desinstala: siguen instaladas  ·  3 instaladas · 0 abiertas",
      "",
      "PRUEBA lanzador     tarjetas=3",
      RAYA,
      "  TODO BIEN",
      RAYA,
  });
  for (size_t i = 0; i < resto.size(); ++i) EXPECT_EQ(r[4 + i], resto[i]) << "line " << 5 + i;
  // The theme preference is put back as it was found: no settings file, "sistema".
  EXPECT_EQ(prueba::leer(app.dir / "ajustes.json"), "{\n  \"tema\": \"sistema\"\n}");
}

// The same run shown by Debian's Chromium (--navegador), through a wrapper
// that adds what root needs: the same report, ending well. Its lines must be
// valid JSON although a view's text begins with emoji (cut by characters).
TEST(Probar, EnElNavegador) {
  ASSERT_EQ(access("/usr/bin/chromium", X_OK), 0) << "falta el paquete chromium";
  prueba::App app;
  const std::vector<std::string> ids = {"arqueo-caja", "cuentas-por-cobrar", "inventario"};
  for (const auto& id : ids) copiar_ejemplo(app, id);
  std::string guion = app.dir / "navegador.sh";
  prueba::escribir(guion, "#!/bin/sh\nexec /usr/bin/chromium --no-sandbox --disable-gpu --disable-dev-shm-usage "
                          "--user-data-dir='" + app.dir / "perfil" + "' --no-first-run --window-size=1420,940 "
                          "--app=\"$1\" > /dev/null 2>&1\n");
  fs::permissions(guion, fs::perms::owner_all);
  auto r = probar(app, 52 + 120, {"CUADRIX_NAVEGADOR=" + guion}, {"--navegador"});
  ASSERT_EQ(r.size(), 24u);
  lanzador_ini(r[0], 3);
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string cabeza = "PRUEBA " + ids[i] + std::string(ids[i].size() < 14 ? 14 - ids[i].size() : 0, ' ') + " ";
    ASSERT_EQ(r[1 + i].rfind(cabeza, 0), 0u) << r[1 + i];
    json d = json::parse(r[1 + i].substr(cabeza.size()));
    EXPECT_EQ(d["api"], true) << ids[i];
    EXPECT_EQ(d["cargado"], true) << ids[i];
    EXPECT_EQ(d["pestanas"], i + 1) << ids[i];
  }
  EXPECT_EQ(r[22], "  TODO BIEN");
}

TEST(Probar, SinPlantillas) {
  prueba::App app;
  auto r = probar(app, 9 + 36);  // its waits add up to 9 s
  ASSERT_EQ(r.size(), 12u);
  lanzador_ini(r[0], 0);
  const std::vector<std::string> resto = {
      "",
      "PRUEBA tema",
      "",
      "PRUEBA cerrar pestana",
      "   OK    todas las vistas pintan la barra de pestanas  ·  sin barra: ninguna",
      "   (hacen falta 2 vistas CON barra de pestanas para probar esto)",
      "",
      "PRUEBA lanzador     tarjetas=0",
      RAYA,
      "  TODO BIEN",
      RAYA,
  };
  for (size_t i = 0; i < resto.size(); ++i) EXPECT_EQ(r[1 + i], resto[i]) << "line " << 2 + i;
}

TEST(Probar, UnaVistaQueFalta) {
  prueba::App app;
  copiar_ejemplo(app, "arqueo-caja");
  app.plantilla("malo", "");  // a manifest without its view file
  auto r = probar(app, 21 + 44);  // its waits add up to 21 s
  ASSERT_EQ(r.size(), 19u);
  lanzador_ini(r[0], 2);
  EXPECT_EQ(r[1].rfind("PRUEBA arqueo-caja    {", 0), 0u) << r[1];
  std::vector<std::string> resto = {"PRUEBA malo           NO ABRIO: A esa plantilla le falta su vista.html", ""};
  resto.insert(resto.end(), SECCION_TEMA.begin(), SECCION_TEMA.end());
  resto.insert(resto.end(), {
      "   FALLA todas las vistas pintan la barra de pestanas  ·  sin barra: malo",
      "   (hacen falta 2 vistas CON barra de pestanas para probar esto)",
      "",
      "PRUEBA lanzador     tarjetas=2",
  });
  for (size_t i = 0; i < resto.size(); ++i) EXPECT_EQ(r[2 + i], resto[i]) << "line " << 3 + i;
  std::ifstream f(app.dir / "informe.txt");
  std::string todo((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(todo.find(RAYA + "\n  2 FALLOS: abrir malo · todas las vistas pintan la barra de pestanas\n" + RAYA + "\n"),
            std::string::npos);
}

TEST(Probar, UnEmojiPartidoEnElTextoDeLaVista) {
  prueba::App app;
  // The page's text has the emoji as its 60th character, which a cut of 60
  // UTF-16 units would split in half; the tab bar is drawn after the text.
  app.plantilla("emoji", "<!doctype html><meta charset=\"utf-8\"><title>emoji</title><body><p>" + std::string(59, 'x') +
                             "\xF0\x9F\x92\xB5 y sigue</p><div id=\"cx-barra\"></div><script>var E = true;</script>");
  auto r = probar(app, 21 + 44);  // its waits add up to 21 s
  ASSERT_EQ(r.size(), 18u);
  lanzador_ini(r[0], 1);
  // The page's answer is cut by characters: valid JSON, the emoji whole.
  const std::string cabeza = "PRUEBA emoji          ";
  ASSERT_EQ(r[1].rfind(cabeza + "{", 0), 0u) << r[1];
  json d = json::parse(r[1].substr(cabeza.size()));
  EXPECT_EQ(d["error"], std::string(59, 'x') + "\xF0\x9F\x92\xB5") << r[1];
  EXPECT_EQ(d["pestanas"], 1) << r[1];
  std::vector<std::string> resto = {""};
  resto.insert(resto.end(), SECCION_TEMA.begin(), SECCION_TEMA.end());
  resto.insert(resto.end(), {
      "   OK    todas las vistas pintan la barra de pestanas  ·  sin barra: ninguna",
      "   (hacen falta 2 vistas CON barra de pestanas para probar esto)",
      "",
      "PRUEBA lanzador     tarjetas=1",
      RAYA,
      "  TODO BIEN",
      RAYA,
  });
  for (size_t i = 0; i < resto.size(); ++i) EXPECT_EQ(r[2 + i], resto[i]) << "line " << 3 + i;
}

// Under a Spanish desktop (decimal comma) the window writes every number of
// its workbooks with a point: the parts hold no decimal comma, and the sample
// data's prices and the Panel's rate read back as themselves.
TEST(Probar, BajoUnEscritorioEnEspanolLosLibrosLlevanPuntoDecimal) {
  prueba::App app;
  copiar_ejemplo(app, "inventario");
  auto r = probar(app, 21 + 44, {"LANG=es_VE.UTF-8"});  // its waits add up to 21 s
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[r.size() - 2], "  TODO BIEN");
  const std::string libro = app.dir / "Plantillas/inventario/datos.xlsx";
  ASSERT_TRUE(fs::exists(libro));
  EXPECT_GE(prueba::partes_sin_comas_decimales(libro), 8);
  auto hojas = prueba::hojas_de(libro);
  ASSERT_EQ(hojas.size(), 3u);
  EXPECT_NE(prueba::parte(libro, hojas[0].second).find("<v>36.5</v>"), std::string::npos);  // the rate on the Panel
  const std::string productos = prueba::parte(libro, hojas[1].second);
  for (const char* v : {"<v>0.95</v>", "<v>1.25</v>", "<v>1.45</v>"}) EXPECT_NE(productos.find(v), std::string::npos) << v;
  json man = json::parse(prueba::leer(app.dir / "Plantillas/inventario/plantilla.json"));
  json leido = libro::leer(man, libro);
  int vistos = 0;
  for (const json& ej : man["ejemplo"]["hojas"]["Productos"])
    for (const json& f : leido["hojas"]["Productos"])
      if (f["codigo"] == ej["codigo"]) {
        ++vistos;
        EXPECT_EQ(f["costo_usd"], ej["costo_usd"]) << f["codigo"];
        EXPECT_EQ(f["precio_usd"], ej["precio_usd"]) << f["codigo"];
      }
  EXPECT_EQ(vistos, static_cast<int>(man["ejemplo"]["hojas"]["Productos"].size()));
}
