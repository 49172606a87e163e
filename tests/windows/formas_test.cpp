// The Windows layer's text rules, on every system: the file a file: URI names,
// button labels, the command line a started program reads back, and where the
// browser is looked for.
#include <gtest/gtest.h>

#include "plataforma/navegador/direcciones.h"
#include "plataforma/windows/formas.h"

namespace {

TEST(FormasWindows, UnaUriDeArchivoNombraSuRuta) {
  struct Caso {
    std::string uri;
    bool windows;
    std::string ruta;
  } casos[] = {
      {"file:///D:/Caja%20Chica/Plantillas/arqueo-caja/vista.html#tema=claro&piel=claro", true,
       "D:\\Caja Chica\\Plantillas\\arqueo-caja\\vista.html"},
      {"file:///C:/A%C3%B1o/libro.xlsx?x=1", true, "C:\\Año\\libro.xlsx"},
      {"file://srv/compartida/Plantillas", true, "\\\\srv\\compartida\\Plantillas"},
      {"file://localhost/C:/x.html", true, "C:\\x.html"},
      {"file:///C:", true, "C:\\"},
      {"file:///home/a%C3%B1o/v.html#f", false, "/home/año/v.html"},
      {"file://localhost/tmp/x", false, "/tmp/x"},
      // None: no drive on Windows, a host on POSIX, a malformed escape, a NUL,
      // a host that hides a separator, another scheme.
      {"file:///home/x", true, ""},
      {"file:///C:x", true, ""},
      {"file://srv/x", false, ""},
      {"file:///C:/a%2", true, ""},
      {"file:///C:/a%00b", true, ""},
      {"file://srv%5Cotro/x", true, ""},
      {"https://example.com/C:/x", true, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(plataforma::ruta_de_uri(c.uri, c.windows), c.ruta) << c.uri;
}

TEST(FormasWindows, LasEtiquetasPasanDeGtkAWin32) {
  struct Caso {
    std::string gtk, win32;
  } casos[] = {
      {"_Reemplazar", "&Reemplazar"},
      {"Cerrar sin guardar", "Cerrar sin guardar"},
      {"a__b", "a_b"},
      {"Guardar & salir", "Guardar && salir"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(plataforma::etiqueta_boton(c.gtk), c.win32) << c.gtk;
}

TEST(FormasWindows, LaLineaDeOrdenesSeLeeComoLosArgumentos) {
  struct Caso {
    std::vector<std::string> args;
    std::string linea;
  } casos[] = {
      {{"C:\\Program Files\\Edge\\msedge.exe", "--app=http://127.0.0.1:4000/x"},
       "\"C:\\Program Files\\Edge\\msedge.exe\" --app=http://127.0.0.1:4000/x"},
      {{"a.exe", "--user-data-dir=C:\\Users\\Ana María\\perfil"}, "a.exe \"--user-data-dir=C:\\Users\\Ana María\\perfil\""},
      // Backslashes count only before a quote or at the end of a quoted one.
      {{"a.exe", "C:\\x y\\"}, "a.exe \"C:\\x y\\\\\""},
      {{"a.exe", "di \"hola\""}, "a.exe \"di \\\"hola\\\"\""},
      {{"a.exe", "a\\\"b"}, "a.exe \"a\\\\\\\"b\""},
      {{"a.exe", "C:\\sin\\blancos\\"}, "a.exe C:\\sin\\blancos\\"},
      {{"a.exe", ""}, "a.exe \"\""},
      {{"a.exe", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"},
       "a.exe \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\""},
  };
  for (const auto& c : casos) EXPECT_EQ(plataforma::linea_de_ordenes(c.args), c.linea) << c.linea;
}

TEST(FormasWindows, EdgePrimeroLuegoChromeNuncaElPredeterminado) {
  navegador::LugaresWindows l;
  l.edge_usuario = "\"C:\\Users\\ana\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe\"";
  l.edge_equipo = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  l.chrome_equipo = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
  l.programas = "C:\\Program Files";
  l.programas_x86 = "C:\\Program Files (x86)";
  l.datos_locales = "C:\\Users\\ana\\AppData\\Local";
  std::vector<std::string> esperado = {
      "C:\\Users\\ana\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
      "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
      "C:\\Users\\ana\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
  };
  EXPECT_EQ(navegador::candidatos_windows(l), esperado);
  // Without registry entries or folders there is nothing to try.
  EXPECT_TRUE(navegador::candidatos_windows({}).empty());
}

TEST(FormasWindows, UnPerfilPorCarpetaEnLosDatosLocales) {
  std::string p = navegador::perfil_windows("C:\\Users\\ana\\AppData\\Local", "D:\\Caja");
  std::string base = "C:\\Users\\ana\\AppData\\Local\\Cuadrix\\perfiles\\navegador-";
  EXPECT_EQ(p.rfind(base, 0), 0u) << p;
  EXPECT_EQ(p.size(), base.size() + 16);
  // The same folder as on Linux for the same home: one hash for both.
  EXPECT_EQ(p.substr(base.size()), navegador::perfil_de("/c", "D:\\Caja").substr(std::string("/c/cuadrix/navegador-").size()));
  EXPECT_NE(p, navegador::perfil_windows("C:\\Users\\ana\\AppData\\Local", "D:\\Caja2"));
}

}  // namespace
