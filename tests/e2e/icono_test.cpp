// The window's icon: the program run under an X server of the test's own with
// the icon files the build makes in its resource folder, and the icon read
// back from the window's _NET_WM_ICON property.
#include <gtest/gtest.h>

#include <cstdio>

#include "app_prueba.h"

namespace {

std::string salida(const std::string& orden) {
  std::string out;
  std::FILE* p = popen(orden.c_str(), "r");
  if (!p) return out;
  char buf[8192];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The id of the top-level window titled "Cuadrix", or "" while there is none.
std::string ventana(const std::string& pantalla) {
  std::istringstream arbol(salida("xwininfo -display " + pantalla + " -root -children 2>/dev/null"));
  for (std::string l; std::getline(arbol, l);) {
    auto p = l.find("0x");
    if (p != std::string::npos && l.find("\"Cuadrix\"") != std::string::npos) return l.substr(p, l.find(' ', p) - p);
  }
  return "";
}

// The "Icon (w x h)" headings of xprop's picture of the property.
std::string tamanos(const std::string& icono) {
  std::string r;
  for (size_t p = icono.find("Icon ("); p != std::string::npos; p = icono.find("Icon (", p + 1))
    r += icono.substr(p, icono.find(')', p) - p + 1) + " ";
  return r.empty() ? icono.substr(0, 200) : r;
}

}  // namespace

TEST(Icono, LaVentanaLlevaElIconoDeLaMarcaEnVariosTamanos) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::App app;
  prueba::escribir(app.dir / "web/index.html", "<!doctype html><title>lanzador</title>");
  std::filesystem::copy(std::string(CX_BUILD) + "/iconos", app.dir / "iconos");
  auto env = app.entorno();
  env.push_back("DISPLAY=" + x.nombre);
  prueba::Proceso p({app.dir / "cuadrix"}, env, "", app.dir / "salida.txt", app.dir / "errores.txt");

  std::string id;
  for (int i = 0; i < 1200 && id.empty() && p.vivo(); ++i) {
    id = ventana(x.nombre);
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(id.empty()) << prueba::leer(app.dir / "errores.txt");
  std::string icono = salida("xprop -display " + x.nombre + " -id " + id + " _NET_WM_ICON");
  p.terminar();
  for (const char* t : {"Icon (16 x 16)", "Icon (48 x 48)", "Icon (128 x 128)"})
    EXPECT_NE(icono.find(t), std::string::npos) << t << "\n" << tamanos(icono);
}
