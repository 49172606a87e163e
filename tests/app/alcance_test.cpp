// The reach of a page's calls: the pure rule over every operation, who a
// document is by the folder that holds it, and how the question shows an
// address.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "puente/alcance.h"
#include "puente/api.h"
#include "puente/llamadas.h"
#include "puente/vistas.h"
#include "comun/rutas.h"
#include "registro/base_prueba.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace {

const app::Llamador VISTA_CAJA{false, {"caja"}};
const app::Llamador PROPIA{true, {}};
const app::Llamador NADIE{};

// What each kind of caller may do with each operation, the template id (when
// it takes one) being "otra": the view of "caja", the program's page, nobody.
struct Alcance {
  bool vista, propia, nadie;
};

}  // namespace

// Every operation the bridge declares has its expected reach here: an
// operation added later without a decision on its reach fails this test.
TEST(Alcance, CadaOperacionTieneSuAlcance) {
  const std::map<std::string, std::pair<json, Alcance>> tabla = {
      {"hoy", {{"hoy"}, {true, true, true}}},
      {"plantillas", {{"plantillas"}, {true, true, true}}},
      {"tema", {{"tema"}, {true, true, true}}},
      {"guardar_tema", {{"guardar_tema", "claro"}, {true, true, true}}},
      {"instalar_elegir", {{"instalar_elegir"}, {false, true, false}}},
      {"instalar_soltado", {{"instalar_soltado", "a.zip", "UEsF"}, {false, true, false}}},
      {"abrir", {{"abrir", "otra"}, {true, true, true}}},
      {"cerrar_pestana", {{"cerrar_pestana", "otra", "caja"}, {true, true, true}}},
      {"cerrar", {{"cerrar"}, {true, true, true}}},
      {"volver", {{"volver"}, {true, true, true}}},
      {"abrir_carpeta_plantillas", {{"abrir_carpeta_plantillas"}, {false, true, false}}},
      {"estado", {{"estado", "otra"}, {false, false, false}}},
      {"guardar_config", {{"guardar_config", "otra", "k", "v"}, {false, false, false}}},
      {"fila_guardar", {{"fila_guardar", "otra", "Datos", json::object()}, {false, false, false}}},
      {"fila_borrar", {{"fila_borrar", "otra", "Datos", 1}, {false, false, false}}},
      {"guardar_ahora", {{"guardar_ahora", "otra"}, {false, false, false}}},
      {"reiniciar", {{"reiniciar", "otra"}, {false, false, false}}},
      {"abrir_libro", {{"abrir_libro", "otra"}, {false, false, false}}},
      {"traer_tasa", {{"traer_tasa", "otra"}, {false, false, false}}},
      {"exportar_csv", {{"exportar_csv", "otra", "Datos"}, {false, false, false}}},
      {"abrir_carpeta", {{"abrir_carpeta"}, {true, true, true}}},
      {"abrir_url", {{"abrir_url", "https://example.org/"}, {true, true, true}}},
      {"copiar", {{"copiar", "x"}, {true, true, true}}},
      {"abrir_respaldos", {{"abrir_respaldos"}, {false, true, false}}},
  };
  for (const auto& op : app::API::operaciones()) {
    auto it = tabla.find(op);
    ASSERT_NE(it, tabla.end()) << op << " no tiene alcance decidido en esta prueba";
    const auto& [llamada, a] = it->second;
    EXPECT_EQ(app::permitida(VISTA_CAJA, llamada), a.vista) << llamada;
    EXPECT_EQ(app::permitida(PROPIA, llamada), a.propia) << llamada;
    EXPECT_EQ(app::permitida(NADIE, llamada), a.nadie) << llamada;
    // Its own id opens every data operation to the view, and to nobody else.
    if (!a.vista && !a.propia) {
      json suya = llamada;
      suya[1] = "caja";
      EXPECT_TRUE(app::permitida(VISTA_CAJA, suya)) << suya;
      EXPECT_FALSE(app::permitida(PROPIA, suya)) << suya;
      EXPECT_FALSE(app::permitida(NADIE, suya)) << suya;
    }
  }
}

// Ids compare by the data store's text form: the number 7 names the template
// "7", the decimal 7.0 does not; traer_tasa without an id only fetches.
TEST(Alcance, LosIdsSeComparanPorSuTexto) {
  const app::Llamador siete{false, {"7"}};
  struct Caso {
    json llamada;
    bool permitida;
  } casos[] = {
      {{"estado", 7}, true},
      {{"estado", "7"}, true},
      {{"estado", 7.0}, false},
      {{"estado", "07"}, false},
      {{"estado", " 7"}, false},
      {{"estado", {"7"}}, false},
      {{"estado"}, false},  // no id at all: the store would look up null's text
      {{"reiniciar", 7}, true},
      {{"reiniciar", "7", "sobra"}, true},  // the bridge fails the extra argument itself
      {{"traer_tasa"}, true},
      {{"traer_tasa", nullptr}, true},
      {{"traer_tasa", ""}, true},
      {{"traer_tasa", 7}, true},
      {{"traer_tasa", "8"}, false},
      {{"traer_tasa", false}, false},  // stored in a template named "False"
      {{"traer_tasa", 0}, false},
      {{"borrar_todo", "8"}, true},  // no operation: the bridge fails it
      {json::array(), true},
      {json::object(), true},
  };
  for (const auto& c : casos) EXPECT_EQ(app::permitida(siete, c.llamada), c.permitida) << c.llamada;
  // A view that shares its folder with a second template reaches both.
  const app::Llamador dos{false, {"a", "b"}};
  EXPECT_TRUE(app::permitida(dos, {"estado", "b"}));
  EXPECT_FALSE(app::permitida(dos, {"estado", "c"}));
}

class Llamadores : public ConBase {};

// The folder that holds the document, links resolved, says whose it is: a
// template's view and its other files, a template folder that is a link to
// another place, nested folders (the innermost wins), and the resource
// folder's web/. The address's fragment does not count.
TEST_F(Llamadores, LaCarpetaQueGuardaLaPaginaDiceDeQuienEs) {
  plantilla("a", R"({"id": "a", "hojas": []})");
  // A template folder that is a link into another template's folder.
  prueba::escribir(casa / "Plantillas/a/b/plantilla.json", R"({"id": "b", "hojas": []})");
  fs::create_directory_symlink(casa / "Plantillas/a/b", casa / "Plantillas/interior");
  prueba::escribir(casa / "fuera/real/plantilla.json", R"({"id": "enlazada", "hojas": []})");
  fs::create_directories(casa / "Plantillas");
  fs::create_directory_symlink(casa / "fuera/real", casa / "Plantillas/enlace");
  plantilla("sin-id", R"({"hojas": []})");
  {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  }
  auto de = [](const std::string& ruta) { return app::llamador_de(comun::uri_de_archivo(ruta) + "#tema=claro&piel=claro"); };
  auto ids = [&](const std::string& ruta) { return de(ruta).plantillas; };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(casa / "Plantillas/a/vista.html"), V{"a"});
  EXPECT_EQ(ids(casa / "Plantillas/a/otra/pagina.html"), V{"a"});
  EXPECT_EQ(ids(casa / "Plantillas/a/b/vista.html"), V{"b"});
  EXPECT_EQ(ids(casa / "Plantillas/interior/vista.html"), V{"b"});
  EXPECT_EQ(ids(casa / "Plantillas/a/b/../vista.html"), V{"a"});
  EXPECT_EQ(ids(casa / "fuera/real/vista.html"), V{"enlazada"});
  EXPECT_EQ(ids(casa / "Plantillas/enlace/vista.html"), V{"enlazada"});
  EXPECT_EQ(ids(casa / "Plantillas/sin-id/vista.html"), V{"sin-id"});
  EXPECT_EQ(ids(casa / "Plantillas/suelta.html"), V{});
  EXPECT_EQ(ids(casa / "Plantillas/ab/vista.html"), V{});  // "a" as a prefix of a name is no folder of "a"
  EXPECT_FALSE(de(casa / "Plantillas/a/vista.html").propio);

  app::Llamador propia = de(app::recurso("web/index.html"));
  EXPECT_TRUE(propia.propio);
  EXPECT_EQ(propia.plantillas, V{});
  EXPECT_FALSE(de(app::recurso("webx/index.html")).propio);
  EXPECT_FALSE(de(app::recurso("web/../index.html")).propio);

  for (const char* ajena : {"", "https://example.org/Plantillas/a/vista.html", "about:blank", "data:text/html,x"}) {
    app::Llamador n = app::llamador_de(ajena);
    EXPECT_FALSE(n.propio) << ajena;
    EXPECT_EQ(n.plantillas, V{}) << ajena;
  }

  // The same page asked again after the next scan: a template removed, or its
  // folder's link pointed elsewhere, counts at once.
  EXPECT_EQ(ids(casa / "Plantillas/sin-id/vista.html"), V{"sin-id"});
  EXPECT_EQ(ids(casa / "Plantillas/sin-id/vista.html"), V{"sin-id"});
  fs::remove_all(casa / "Plantillas/sin-id");
  prueba::escribir(casa / "otra/plantilla.json", R"({"id": "otra", "hojas": []})");
  prueba::escribir(casa / "otra/vista.html", "<p>");
  fs::remove(casa / "Plantillas/enlace");
  fs::create_directory_symlink(casa / "otra", casa / "Plantillas/enlace");
  {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  }
  EXPECT_EQ(ids(casa / "Plantillas/sin-id/vista.html"), V{});
  EXPECT_EQ(ids(casa / "fuera/real/vista.html"), V{});
  EXPECT_EQ(ids(casa / "otra/vista.html"), V{"otra"});
}

// The refusal happens before anything runs: the other template's workbook is
// not even created, and the failure is the one text.
TEST_F(Llamadores, UnaLlamadaNegadaNoHaceNada) {
  plantilla("a", R"({"id": "a", "hojas": [{"nombre": "Datos", "cols": [{"k": "id"}]}]})");
  plantilla("b", R"({"id": "b", "hojas": [{"nombre": "Datos", "cols": [{"k": "id"}]}],
                     "ejemplo": {"Datos": [{"id": 1}]}})");
  {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  }
  std::string vista_a = comun::uri_de_archivo(casa / "Plantillas/a/vista.html");
  for (json l : {json{"estado", "b"}, json{"reiniciar", "b"}, json{"fila_guardar", "b", "Datos", {{"id", 2}}},
                 json{"guardar_ahora", "b"}, json{"instalar_soltado", "x.zip", ""}, json{"abrir_respaldos"}})
    EXPECT_EQ(app::atender_pagina(l, vista_a), json({{"x", app::NEGADA}})) << l;
  // A document no longer shown ("") reaches not even its own template.
  EXPECT_EQ(app::atender_pagina({"estado", "a"}, ""), json({{"x", app::NEGADA}}));
  EXPECT_FALSE(fs::exists(casa / "Plantillas/b/datos.xlsx"));
  EXPECT_FALSE(fs::exists(casa / "Respaldos"));
  EXPECT_EQ(app::atender_pagina({"estado", "a"}, vista_a)["r"]["id"], "a");
  EXPECT_EQ(app::atender_pagina({"hoy"}, "")["r"].get<std::string>().size(), 10u);
}

TEST(Alcance, LaPreguntaMuestraLaDireccionSinTrucos) {
  struct Caso {
    std::string url, vista;
  } casos[] = {
      {"https://example.org/a?b=1", "https://example.org/a?b=1"},
      {"mailto:ana@negocio.com", "mailto:ana@negocio.com"},
      {"https://ejemplo.com/a\xC3\xB1o", "https://ejemplo.com/a\xC3\xB1o"},  // letters stay
      {"https://a.com/x y\nz\t", "https://a.com/x%20y%0Az%09"},
      // A right-to-left override that would show "moc.evil" backwards, a
      // zero-width space and a soft hyphen.
      {"https://evil.com/\xE2\x80\xAE" "gnp.exe", "https://evil.com/%E2%80%AEgnp.exe"},
      {"https://a\xE2\x80\x8B.com", "https://a%E2%80%8B.com"},
      {"https://a\xC2\xAD" "b.com", "https://a%C2%ADb.com"},
      {std::string("https://a.com/\xFF\xC3", 16), "https://a.com/%FF%C3"},  // no UTF-8
  };
  for (const auto& c : casos) EXPECT_EQ(app::a_la_vista(c.url), c.vista) << c.url;
  std::string larga = "https://example.org/?d=" + std::string(1000, 'x');
  std::string vista = app::a_la_vista(larga);
  EXPECT_EQ(vista, larga.substr(0, 400) + "… (y 623 caracteres más)");
}
