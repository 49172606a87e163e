// The browser window's addresses and command line: which http address shows a
// page file, whose template a page is, the policy for http origins, and the
// browser's flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "carpeta_prueba.h"
#include "plataforma/navegador/direcciones.h"

namespace {

namespace fs = std::filesystem;
using navegador::Origenes;

TEST(Direcciones, CadaArchivoVaAlOrigenDeSuCarpeta) {
  prueba::Carpeta d;
  std::string raiz = fs::weakly_canonical(d.ruta).string();
  prueba::escribir(raiz + "/web/index.html", "x");
  prueba::escribir(raiz + "/web/año nuevo.html", "x");
  prueba::escribir(raiz + "/Plantillas/caja/vista.html", "x");
  prueba::escribir(raiz + "/otra/vista.html", "x");
  // A template folder that is a link elsewhere is served by its real folder.
  fs::create_directory_symlink(raiz + "/otra", raiz + "/Plantillas/enlazada");
  Origenes o = {{"", raiz + "/web", 4000}, {"caja", raiz + "/Plantillas/caja", 4001},
                {"enlazada", raiz + "/otra", 4002}, {"sin_puerto", raiz + "/Plantillas", 0}};
  struct Caso {
    std::string uri, http;
  } casos[] = {
      {"file://" + raiz + "/web/index.html#tema=oscuro&piel=claro", "http://127.0.0.1:4000/index.html#tema=oscuro&piel=claro"},
      {"file://" + raiz + "/web/a%C3%B1o%20nuevo.html?x=1", "http://127.0.0.1:4000/a%C3%B1o%20nuevo.html?x=1"},
      {"file://" + raiz + "/Plantillas/caja/vista.html#t", "http://127.0.0.1:4001/vista.html#t"},
      {"file://" + raiz + "/Plantillas/enlazada/vista.html", "http://127.0.0.1:4002/vista.html"},
      {"file://" + raiz + "/web/../Plantillas/caja/vista.html", "http://127.0.0.1:4001/vista.html"},
      // Nothing serves these: outside every folder, a folder itself, a
      // template without an origin, another scheme or host, a malformed escape.
      {"file://" + raiz + "/fuera.html", ""},
      {"file://" + raiz + "/web", ""},
      {"file://" + raiz + "/Plantillas/nueva/vista.html", ""},
      {"https://example.org/web/index.html", ""},
      {"file://servidor" + raiz + "/web/index.html", ""},
      {"file://" + raiz + "/web/%zz.html", ""},
      {"file://" + raiz + "/web/%00.html", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(navegador::direccion_http(c.uri, o), c.http) << c.uri;

  EXPECT_EQ(navegador::plantilla_de("file://" + raiz + "/Plantillas/caja/vista.html", o), "caja");
  EXPECT_EQ(navegador::plantilla_de("file://" + raiz + "/otra/vista.html", o), "enlazada");
  EXPECT_EQ(navegador::plantilla_de("file://" + raiz + "/web/index.html", o), "");
  EXPECT_EQ(navegador::plantilla_de("file://" + raiz + "/Plantillas/cajas/vista.html", o), "sin_puerto");
}

TEST(Direcciones, LaPoliticaDeArchivosValeParaLosOrigenesHttp) {
  EXPECT_EQ(navegador::politica_http("default-src file: data: blob: 'unsafe-inline' 'unsafe-eval'; form-action file:"),
            "default-src 'self' data: blob: 'unsafe-inline' 'unsafe-eval'; form-action 'self'");
  // Only whole "file:" sources change.
  EXPECT_EQ(navegador::politica_http("img-src xfile: file:x"), "img-src xfile: file:x");
}

TEST(Direcciones, ElNavegadorSeAbreComoAppSinRedYConUnPerfilPorCarpeta) {
  auto a = navegador::argumentos_navegador("/usr/bin/chromium", "file:///c/e.html", "/c/perfil", 5555, {4001, 4002});
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[0], "/usr/bin/chromium");
  for (const char* f : {"--app=file:///c/e.html", "--window-size=1420,940", "--user-data-dir=/c/perfil",
                        "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                        "--class=Orvana.Cuadrix", "--disable-features=Translate", "--test-type", "--proxy-server=http://127.0.0.1:5555",
                        "--proxy-bypass-list=<-loopback>;127.0.0.1:4001;127.0.0.1:4002",
                        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"})
    EXPECT_NE(std::find(a.begin(), a.end(), f), a.end()) << f;

  std::string p = navegador::perfil_de("/c/cache", "/home/ana/cuadrix");
  EXPECT_EQ(p.rfind("/c/cache/cuadrix/navegador-", 0), 0u) << p;
  EXPECT_EQ(p.size(), std::string("/c/cache/cuadrix/navegador-").size() + 16);
  EXPECT_EQ(p, navegador::perfil_de("/c/cache", "/home/ana/cuadrix"));
  EXPECT_NE(p, navegador::perfil_de("/c/cache", "/home/ana/cuadrix2"));
}

}  // namespace

namespace {

TEST(Direcciones, LaVentanaSoloCargaLasPaginasDelPrograma) {
  const std::vector<int> propios = {4001, 4002};
  const std::string entrada = "file:///c/cache/cuadrix/entrada/cuadrix-1.html";
  struct Caso {
    const char* url;
    bool propia;
  } casos[] = {
      {"http://127.0.0.1:4001/index.html", true},
      {"http://127.0.0.1:4002/", true},
      {"http://localhost:4002/vista.html?x=1#y", true},
      {"http://127.0.0.1:4001", true},
      {"file:///c/cache/cuadrix/entrada/cuadrix-1.html", true},
      {"file:///c/cache/cuadrix/entrada/cuadrix-1.html#fin", true},
      {"about:blank", true},
      {"http://127.0.0.1:4003/?d=filas", false},             // another local program
      {"http://127.0.0.1:40012/", false},
      {"http://127.0.0.1:4001@ejemplo.invalid/?d=filas", false},
      {"http://127.0.0.2:4001/", false},
      {"https://127.0.0.1:4001/", false},
      {"https://ejemplo.invalid/?d=filas", false},
      {"file:///c/cache/cuadrix/entrada/cuadrix-1.html.otra", false},
      {"file:///etc/passwd", false},
      {"data:text/html,hola", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(navegador::carga_propia(c.url, propios, entrada), c.propia) << c.url;
}

}  // namespace
