// The shell's pure parts and the bridge's calling rules, in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "puente/api.h"
#include "app/arranque.h"
#include "puente/politica.h"
#include "servicios/escritorio.h"
#include "prueba/prueba.h"
#include "puente/vistas.h"
#include "carpeta_prueba.h"
#include "registro/ajustes.h"
#include "registro/base_prueba.h"
#include "registro/catalogo.h"
#include "registro/pestanas.h"

namespace fs = std::filesystem;

// Runs tables of inputs through the functions that build page addresses, read flags and decide
// which pages and links are let through, then calls app::API the way a page does, with a list that
// starts with the operation's name. The fixtures build on each other, from ConBase through ConCasa
// to Puente, and each runs its parent's SetUp before its own. Tests with files write them in a
// folder of their own, and the cases that depend on the system's path form are chosen by _WIN32.
TEST(Direccion, RutasDeWindowsYPosixConSuTema) {
  struct Caso {
    const char* ruta;
    const char* tema;
    const char* piel;
    const char* url;
  } casos[] = {
      {"D:\\Caja Chica\\Plantillas\\arqueo-caja\\vista.html", "claro", "claro",
       "file:///D:/Caja%20Chica/Plantillas/arqueo-caja/vista.html#tema=claro&piel=claro"},
      {"C:\\Negocio\\A\xC3\xB1o\\vista.html", "sistema", "oscuro",
       "file:///C:/Negocio/A%C3%B1o/vista.html#tema=sistema&piel=oscuro"},
      {"\\\\servidor\\compartida\\Cuadrix\\web\\index.html", "oscuro", "oscuro",
       "file://servidor/compartida/Cuadrix/web/index.html#tema=oscuro&piel=oscuro"},
      {"/home/ana/A\xC3\xB1o 2025/#1?x.html", "claro", "claro",
       "file:///home/ana/A%C3%B1o%202025/%231%3Fx.html#tema=claro&piel=claro"},
      {"/opt/x/a-b_c.d~e.html", "claro", "claro", "file:///opt/x/a-b_c.d~e.html#tema=claro&piel=claro"},
  };
  for (const auto& c : casos) EXPECT_EQ(app::direccion(c.ruta, c.tema, c.piel), c.url) << c.ruta;
}

// Makes the theme predictable on top of ConBase: with no bus to ask, the preference "sistema"
// gives the same skin on every machine.
class ConCasa : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    // No session bus: the desktop cannot be asked, so "sistema" is dark.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  void TearDown() override {
    ConBase::TearDown();
    // LANZADOR is global to the process, so a path left here would carry over into the next test.
    app::LANZADOR.clear();
  }
};

// The file URI of one of the tests' paths (plain names, nothing to escape):
// "file:///home/a/x" on Linux, "file:///Z:/a/x" on Windows.
std::string uri_de(const std::string& ruta) {
#ifdef _WIN32
  std::string r = ruta;
  for (auto& c : r)
    if (c == '\\') c = '/';
  return "file:///" + r;
#else
  return "file://" + ruta;
#endif
}

TEST_F(ConCasa, LaUrlDelLanzadorLlevaLaPreferenciaDelMomento) {
  app::LANZADOR = casa / "web/index.html";
  std::string base = uri_de(app::LANZADOR);
  EXPECT_EQ(app::url_lanzador(), base + "#tema=sistema&piel=oscuro");
  // Saved between two calls with nothing else touched: url_lanzador has to read the preference on
  // each call, not keep the first address.
  registro::guardar_tema("oscuro");
  EXPECT_EQ(app::url_lanzador(), base + "#tema=oscuro&piel=oscuro");
  registro::guardar_tema("claro");
  EXPECT_EQ(app::url_lanzador(), base + "#tema=claro&piel=claro");
}

TEST_F(ConCasa, UrlDeResuelveEnlacesYRutasRelativas) {
  prueba::escribir(casa / "real/vista.html", "<p>");
  // The address must name the real file: atajo/vista.html comes out as real/vista.html, because
  // the link is resolved before the address is built.
  fs::create_directory_symlink(casa / "real", casa / "atajo");
  EXPECT_EQ(app::url_de(casa / "atajo/vista.html"), "file://" + casa / "real/vista.html" + "#tema=sistema&piel=oscuro");
  // A file that does not exist still has its address.
  EXPECT_EQ(app::url_de(casa / "atajo/../real/nueva.html"),
            "file://" + casa / "real/nueva.html" + "#tema=sistema&piel=oscuro");
  // The current folder belongs to the whole process, so it is changed just for the one call and
  // put back before the check.
  fs::path antes = fs::current_path();
  fs::current_path(casa.ruta);
  std::string relativa = app::url_de("real/vista.html");
  fs::current_path(antes);
  EXPECT_EQ(relativa, "file://" + casa / "real/vista.html" + "#tema=sistema&piel=oscuro");
}

// A flag counts when an argument equals it exactly, case included: "--probar=1" and "--debug "
// with its trailing space set nothing. When both flags are given, probar turns depurar off in
// either order.
TEST(Banderas, SeComparanEnterasYEnCualquierPosicion) {
  struct Caso {
    std::vector<std::string> args;
    bool probar, depurar, puente;
  } casos[] = {
      {{}, false, false, false},
      {{"--debug"}, false, true, false},
      {{"x", "--probar"}, true, false, false},
      {{"--debug", "--probar"}, true, false, false},  // the self-test runs without debug mode
      {{"--probar", "--debug"}, true, false, false},
      {{"--PROBAR", "--probar=1", "-debug", "--debug ", "probar"}, false, false, false},
      {{"--puente"}, false, false, true},
  };
  // --version and --help are matched the same way.
  EXPECT_TRUE(app::banderas({"x", "--version"}).version);
  EXPECT_TRUE(app::banderas({"--help"}).ayuda);
  EXPECT_FALSE(app::banderas({"-version", "--Help", "--help=1"}).ayuda);
  EXPECT_FALSE(app::banderas({"-version", "--Help", "--help=1"}).version);
  for (const auto& c : casos) {
    auto b = app::banderas(c.args);
    std::string como = ::testing::PrintToString(c.args);
    EXPECT_EQ(b.probar, c.probar) << como;
    EXPECT_EQ(b.depurar, c.depurar) << como;
    EXPECT_EQ(b.puente, c.puente) << como;
  }
}

// The match is on the exact lower-case start of the text. A leading space or tab, capitals in the
// scheme, or "https:/" with one slash are each enough to refuse the link.
TEST(Politica, SoloEnlacesWebYDeCorreoSalenAlEscritorio) {
  for (const char* si : {"http://a.b", "https://bcv.org.ve/x?y=1", "mailto:ana@correo.com"})
    EXPECT_TRUE(app::enlace_externo(si)) << si;
  for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", " https://a.b", "\thttp://a.b",
                         "HTTP://A.B", "Mailto:x@y", "ftp://a.b", "https:/a.b", ""})
    EXPECT_FALSE(app::enlace_externo(no)) << no;
}

// The fragment and the query are cut off and the escapes decoded, so %C3%B1 becomes the two bytes
// of one letter. An empty result means refusal: a host, another scheme, an escaped NUL or an
// escape that is not hexadecimal.
TEST(Politica, RutaDeUnaUriDeArchivo) {
  const std::pair<const char*, const char*> casos[] = {
      {"file:///a/A%C3%B1o/v.html#tema=claro&piel=claro", "/a/A\xC3\xB1o/v.html"},
      {"file:///a/b.html?x=1", "/a/b.html"},
      {"file://otro/a/b.html", ""},  // another host
      {"https://a/b.html", ""},
      {"file:///a/%00b.html", ""},
      {"file:///a/%zzb.html", ""},
  };
  for (const auto& [uri, ruta] : casos) {
    // The POSIX reading is tested on every system; ruta_de_uri has to agree with it just outside
    // Windows.
    EXPECT_EQ(app::ruta_de_uri_posix(uri), ruta) << uri;
#ifndef _WIN32
    EXPECT_EQ(app::ruta_de_uri(uri), ruta) << uri;
#endif
  }
#ifdef _WIN32
  // On Windows the pages' files are named by a drive or a share.
  EXPECT_EQ(app::ruta_de_uri("file:///C:/a/A%C3%B1o/v.html#tema=claro&piel=claro"), "C:/a/A\xC3\xB1o/v.html");
  // The same address that the POSIX reading refuses for its host names a network share here.
  EXPECT_EQ(app::ruta_de_uri("file://otro/a/b.html"), "\\\\otro/a/b.html");
  EXPECT_EQ(app::ruta_de_uri("file:///a/b.html"), "");
#endif
}

// This function works on text alone, so its table runs on every system. The host of an address
// becomes the server of a share path, while a path without a host must start with a drive letter,
// a colon and a slash.
TEST(Politica, RutaWindowsDeUnaUriDeArchivo) {
  // What the browser front end gives on Windows for the pages' files.
  const std::pair<const char*, const char*> casos[] = {
      {"file:///C:/Caja%20Chica/web/index.html#tema=claro", "C:/Caja Chica/web/index.html"},
      {"file:///d:/A%C3%B1o/v.html?x=1", "d:/A\xC3\xB1o/v.html"},
      {"file://srv/share/web/v.html", "\\\\srv/share/web/v.html"},
      {"file:///home/ana/v.html", ""},        // no drive
      {"file:///C:", ""},                     // a drive's current folder, not a path
      {"file:///C:v.html", ""},
      {"file://srv", ""},                     // a server without a share
      {"file://srv%2Fotro/share/v.html", ""},  // an escape that would move the share
      {"file:///C:/a/%00b.html", ""},
      {"https://a/b.html", ""},
  };
  for (const auto& [uri, ruta] : casos) EXPECT_EQ(app::ruta_windows_de_uri(uri), ruta) << uri;
}

#ifdef _WIN32
TEST(Politica, DentroDeEnWindowsSinMirarMayusculasNiSeparadores) {
  EXPECT_TRUE(app::dentro_de("C:/Caja/WEB/index.html", "c:\\caja\\web"));
  EXPECT_TRUE(app::dentro_de("\\\\srv\\share\\web\\a.html", "\\\\SRV/share/web/"));
  // "webfalsa" starts with "web" but is another folder, so a plain prefix comparison would be
  // wrong.
  EXPECT_FALSE(app::dentro_de("C:/Caja/webfalsa/index.html", "C:/Caja/web"));
  // The ".." is resolved before comparing, which leaves C:/Caja/secreto.html, outside web.
  EXPECT_FALSE(app::dentro_de("C:/Caja/web/../secreto.html", "C:/Caja/web"));
  EXPECT_FALSE(app::dentro_de("D:/Caja/web/index.html", "C:/Caja/web"));
}
#endif

TEST(Politica, DentroDeComparaComponentesEnteros) {
#ifdef _WIN32
  const std::string R = "C:";  // an absolute path starts at a drive
#else
  // Left empty, so the paths below start at their own slash.
  const std::string R;
#endif
  EXPECT_TRUE(app::dentro_de(R + "/app/web/index.html", R + "/app/web"));
  EXPECT_TRUE(app::dentro_de(R + "/app/web/index.html", R + "/app/web/"));
  EXPECT_FALSE(app::dentro_de(R + "/app/webfalsa/index.html", R + "/app/web"));
  EXPECT_FALSE(app::dentro_de(R + "/app/web/../secreto.html", R + "/app/web"));
  // A relative path on either side gives false: without a known starting folder there is nothing
  // to compare.
  EXPECT_FALSE(app::dentro_de("relativa/index.html", R + "/app/web"));
  EXPECT_FALSE(app::dentro_de(R + "/app/web/index.html", "relativa/web"));
}

TEST(Politica, PaginaPermitidaSigueLosEnlaces) {
  prueba::Carpeta c;
  prueba::escribir(c / "web/index.html", "");
  prueba::escribir(c / "fuera/otra.html", "");
  // A link inside the permitted folder that leads out of it. By its text web/salida/otra.html is
  // under web; on disk it is fuera/otra.html.
  fs::create_directory_symlink(c / "fuera", c / "web/salida");
  std::vector<std::string> carpetas = {c / "web", c / "Plantillas"};
  EXPECT_TRUE(app::pagina_permitida("file://" + c / "web/index.html" + "#tema=claro&piel=claro", carpetas));
  // Nothing was written under Plantillas: a page that does not exist is still judged by where its
  // path would be.
  EXPECT_TRUE(app::pagina_permitida("file://" + c / "Plantillas/a/vista.html", carpetas));
  EXPECT_FALSE(app::pagina_permitida("file://" + c / "web/salida/otra.html", carpetas));
  EXPECT_FALSE(app::pagina_permitida("file://" + c / "web/../fuera/otra.html", carpetas));
  // With %2F decoded this is web/../fuera/otra.html, the same way out as the line above.
  EXPECT_FALSE(app::pagina_permitida("file://" + c / "web%2F..%2Ffuera/otra.html", carpetas));
  EXPECT_FALSE(app::pagina_permitida("https://example.org/", carpetas));
  // A view given by its resolved path is allowed, and only that file: its
  // folder's other files stay outside.
  std::vector<std::string> vistas = {c / "fuera/otra.html"};
  // The link resolves to fuera/otra.html, which is in vistas, so the page passes although no
  // folder in carpetas holds it.
  EXPECT_TRUE(app::pagina_permitida("file://" + c / "web/salida/otra.html", carpetas, vistas));
  EXPECT_FALSE(app::pagina_permitida("file://" + c / "web/salida/tercera.html", carpetas, vistas));
}

// Three conditions must hold together: a followed link, a user's gesture and an address that
// enlace_externo accepts. The table takes away one at a time.
TEST(Politica, SoloElGestoDelUsuarioMandaAlEscritorio) {
  struct Caso {
    const char* uri;
    bool seguido, gesto, escritorio;
  } casos[] = {
      {"https://example.org/", true, true, true},    {"mailto:a@b.c", true, true, true},
      {"https://example.org/", true, false, false},  {"https://example.org/", false, true, false},
      {"file:///etc/hostname", true, true, false},   {"javascript:alert(1)", true, true, false},
  };
  for (const auto& k : casos)
    EXPECT_EQ(app::al_escritorio(k.uri, k.seguido, k.gesto), k.escritorio) << k.uri << k.seguido << k.gesto;
}

TEST(Prueba, MitadesDeEmojiSeVuelvenSustituto) {
  const std::pair<std::string, std::string> casos[] = {
      {R"({"e":"ab\ud83d"})", R"({"e":"ab\uFFFD"})"},                     // cut after its first half
      {R"({"e":"\uDCB5x"})", R"({"e":"\uFFFDx"})"},                       // a second half alone
      {R"({"e":"\ud83d\ud83d\udcb5"})", R"({"e":"\uFFFD\ud83d\udcb5"})"},  // a half, then a whole pair
      {R"({"e":"\ud83d\udcb5 ok \u00f1"})", R"({"e":"\ud83d\udcb5 ok \u00f1"})"},
      {R"({"e":"\\ud83d"})", R"({"e":"\\ud83d"})"},                       // an escaped backslash, no escape
      {R"({"e":"\"\ud800"})", R"({"e":"\"\uFFFD"})"},
  };
  for (const auto& [dado, esperado] : casos) {
    EXPECT_EQ(app::sin_mitades(dado), esperado) << dado;
    // The parser rejects a lone surrogate, so a result that parses shows that no half was left.
    // With exceptions turned off, a failure comes back as a discarded value.
    EXPECT_FALSE(json::parse(app::sin_mitades(dado), nullptr, false).is_discarded()) << dado;
  }
}

// The bridge's calling rules, in-process: the tables are empty, and the
// exchange rate is pointed at a closed local port so that it fails at once.
class Puente : public ConCasa {
 protected:
  app::API api;
  void SetUp() override {
    ConCasa::SetUp();
    setenv("CUADRIX_TASA_URL", "https://127.0.0.1:9", 1);
  }
};

// The whole list is compared, order included, so adding, renaming or moving an operation means
// changing this list too.
TEST_F(Puente, DeclaraLasOperacionesEnOrden) {
  std::vector<std::string> esperadas = {
      "hoy",          "plantillas",   "tema",          "guardar_tema",  "instalar_elegir",
      "instalar_soltado", "abrir",    "cerrar_pestana", "cerrar",       "volver",
      "abrir_carpeta_plantillas", "estado", "guardar_config", "fila_guardar", "fila_borrar",
      "guardar_ahora", "reiniciar",   "abrir_libro",   "traer_tasa",    "exportar_csv",
      "abrir_carpeta", "abrir_url",   "copiar",          "abrir_respaldos"};
  EXPECT_EQ(app::API::operaciones(), esperadas);
}

// A reply holds "r" when the operation ran, even if its own result says ok is false, and "x" when
// the call itself failed. The count leaves out the operation's name: ["hoy", 1] has one argument.
TEST_F(Puente, CuentaLosArgumentos) {
  // Valid: an argument with a default left out at the end.
  json r = api.atender({"cerrar_pestana", "a"});
  ASSERT_TRUE(r.contains("r")) << r;
  EXPECT_EQ(r["r"]["error"], "Esa plantilla no esta abierta.");
  r = api.atender({"traer_tasa"});
  ASSERT_TRUE(r.contains("r")) << r;
  EXPECT_EQ(r["r"]["ok"], false);
  // A null in the optional place counts as an argument given and is accepted.
  EXPECT_TRUE(api.atender({"cerrar_pestana", "a", nullptr}).contains("r"));

  struct Caso {
    json llamada;
    std::string fallo;
  } casos[] = {
      {{"abrir"}, "abrir recibe 1 argumento, no 0."},
      {{"hoy", 1}, "hoy recibe 0 argumentos, no 1."},
      {{"cerrar_pestana", "a", "a", "a"}, "cerrar_pestana recibe de 1 a 2 argumentos, no 3."},
      {{"fila_guardar", "a", "Datos"}, "fila_guardar recibe 3 argumentos, no 2."},
      {{"borrar_todo"}, "Operación desconocida: borrar_todo"},
      {json::array(), "Una llamada es una lista que empieza por el nombre de la operación."},
      {{"x", "hoy"}, "Operación desconocida: x"},
      {json::object(), "Una llamada es una lista que empieza por el nombre de la operación."},
  };
  for (const auto& c : casos) EXPECT_EQ(api.atender(c.llamada), json({{"x", c.fallo}})) << c.llamada;
}

// An unknown id is reported in two ways: abrir and abrir_libro answer inside "r" with ok false,
// while estado fails the whole call with "x". A page has to handle both.
TEST_F(Puente, IdDesconocidoAbrirRespondeEstadoFalla) {
  EXPECT_EQ(api.atender({"abrir", "nadie"}),
            json({{"r", {{"ok", false}, {"error", "No encuentro la plantilla nadie"}}}}));
  EXPECT_EQ(api.atender({"estado", "nadie"}), json({{"x", "plantilla desconocida: nadie"}}));
  EXPECT_EQ(api.atender({"abrir_libro", "nadie"}), json({{"r", {{"ok", false}, {"error", "'nadie'"}}}}));
}

// An API object may be created wherever one is needed, even one per call, so two of them must give
// equal replies.
TEST_F(Puente, DosInstanciasSonLaMisma) {
  app::API otra;
  // In braces, json{"tema"} is a list with one text in it, which is the form of a call, and not
  // the bare text.
  for (json l : {json{"tema"}, json{"abrir", "x"}, json{"cerrar_pestana", "x"}, json{"hoy"}})
    EXPECT_EQ(api.atender(l), otra.atender(l)) << l;
}

TEST(Guion, DefineUnaFuncionPorOperacionYGuardaLaClaveDentro) {
  // The key contains a quote on purpose: put into the script unescaped, it would end the text
  // early.
  std::string g = app::guion_del_puente({"hoy", "abrir"}, "k\"1");
  EXPECT_NE(g.find("[\"hoy\",\"abrir\"]"), std::string::npos);
  EXPECT_NE(g.find("escribir(\"k\\\"1\")"), std::string::npos);  // escaped as a JSON text
  // Two calls in a row must give different keys.
  EXPECT_NE(app::clave_nueva(), app::clave_nueva());
  EXPECT_EQ(app::clave_nueva().size(), 32u);
}

TEST_F(Puente, PlantillasReescaneaCadaVezYCreaLaCarpeta) {
  // Writes the smallest template the scan lists here: an id, one sheet with one column, and a
  // view.
  auto plantilla = [&](const std::string& id) {
    prueba::escribir(casa / ("Plantillas/" + id + "/plantilla.json"),
                     "{\"id\": \"" + id + "\", \"hojas\": [{\"nombre\": \"Datos\", \"cols\": [{\"k\": \"id\"}]}]}");
    prueba::escribir(casa / ("Plantillas/" + id + "/vista.html"), "<p>");
  };
  auto ids = [](const json& r) {
    std::vector<std::string> v;
    for (const auto& t : r["lista"]) v.push_back(t["id"]);
    return v;
  };
  // Called before any template exists: the call itself has to create the folder, and the list
  // starts empty.
  json r = api.plantillas();
  EXPECT_TRUE(fs::is_directory(casa / "Plantillas"));
  std::vector<std::string> campos;
  for (auto it = r.begin(); it != r.end(); ++it) campos.push_back(it.key());
  // The names are compared in the order they were inserted, which is not alphabetical, so the json
  // type in use must keep that order.
  EXPECT_EQ(campos, (std::vector<std::string>{"lista", "abiertas", "carpeta", "tema", "ubicacion", "sin_guardar"}));
  EXPECT_EQ(r["sin_guardar"], json::array());
  EXPECT_EQ(r["carpeta"], casa / "Plantillas");
  EXPECT_EQ(r["tema"], "sistema");
  EXPECT_TRUE(r["ubicacion"].contains("temporal"));

  plantilla("a");
  plantilla("b");
  // No scan is asked for between writing the templates and this call; plantillas has to look at
  // the disk itself.
  EXPECT_EQ(ids(api.plantillas()), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(api.abrir("a")["ok"], true);
  // The template is removed while its tab is open. The next call must drop "a" from the list and
  // from abiertas too, and pick up "c", written in the meantime.
  fs::remove_all(casa / "Plantillas/a");
  plantilla("c");
  r = api.plantillas();
  EXPECT_EQ(ids(r), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(r["abiertas"], json::array());
}
