// The Debian package as a user gets it: unpacked into a temporary root (the
// machine's own system is left alone), its program run from there with a
// temporary HOME, and the package and its desktop files checked by the
// distribution's own tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include "app_prueba.h"
#include "libro/libro.h"

namespace fs = std::filesystem;

namespace {

// Runs a command (arguments already quoted for the shell); its output and
// standard error together, and its exit code.
std::pair<int, std::string> ejecutar(const std::string& orden) {
  std::string out;
  std::FILE* p = popen((orden + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

std::vector<std::string> partir(const std::string& t) {
  std::vector<std::string> r;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

std::string comillas(const std::string& s) { return "'" + s + "'"; }

// Every entry under `raiz` with its size and modification time.
std::map<std::string, std::string> foto(const fs::path& raiz) {
  std::map<std::string, std::string> r;
  for (auto& e : fs::recursive_directory_iterator(raiz)) {
    std::error_code ec;
    auto t = fs::last_write_time(e.path(), ec).time_since_epoch().count();
    auto n = e.is_regular_file() ? e.file_size() : 0;
    r[e.path().string()] = std::to_string(n) + "@" + std::to_string(t);
  }
  return r;
}

// The package, unpacked once for every test of this file.
class Paquete : public ::testing::Test {
 protected:
  static inline prueba::Carpeta* dir = nullptr;
  static std::string raiz() { return *dir / "raiz"; }
  static void SetUpTestSuite() {
    dir = new prueba::Carpeta;
    auto [rc, out] = ejecutar("dpkg-deb -x " + comillas(CX_DEB) + " " + comillas(raiz()));
    ASSERT_EQ(rc, 0) << out;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(fs::exists(raiz() + "/usr/bin/cuadrix")) << CX_DEB; }
};

}  // namespace

TEST_F(Paquete, InstaladoGuardaEnLaCarpetaDelUsuarioYNoEnElPrefijo) {
  prueba::Carpeta casa;
  auto antes = foto(raiz());
  std::string exe = raiz() + "/usr/bin/cuadrix";
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + casa.str(), "XDG_RUNTIME_DIR=" + casa / "run",
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "GIO_USE_VFS=local",
                                  "CUADRIX_TASA_URL=https://127.0.0.1:9"};
  std::string datos = casa / ".local/share/cuadrix";
  std::string fila = R"({"fecha": "2026-12-15", "tipo": "Entrada", "metodo": "Efectivo", )"
                     R"("concepto": "Prueba del paquete", "monto_bs": 1234.5, "monto_usd": 0})";
  prueba::escribir(casa / "entrada.txt", std::string(R"(["plantillas"])") + "\n" +
                                             R"(["fila_guardar", "arqueo-caja", "Movimientos", )" + fila +
                                             "]\n");
  prueba::Proceso p({exe, "--puente"}, env, casa / "entrada.txt", casa / "salida.txt", casa / "errores.txt");
  ASSERT_TRUE(p.esperar(120)) << prueba::leer(casa / "errores.txt");
  auto lineas = prueba::lineas(casa / "salida.txt");
  ASSERT_EQ(lineas.size(), 2u) << prueba::leer(casa / "salida.txt") << prueba::leer(casa / "errores.txt");

  // The templates folder is the user's, seeded with the example templates.
  json lista = json::parse(lineas[0])["r"];
  EXPECT_EQ(lista["carpeta"], datos + "/Plantillas") << lista.dump();
  std::vector<std::string> ids;
  for (auto& t : lista["lista"]) ids.push_back(t["id"]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"arqueo-caja", "cuentas-por-cobrar", "inventario"}));

  // The saved row lands in the workbook there.
  json guardado = json::parse(lineas[1])["r"];
  EXPECT_EQ(guardado["guardado"]["ok"], true) << guardado["guardado"];
  std::string plantilla = datos + "/Plantillas/arqueo-caja";
  json man = json::parse(prueba::leer(plantilla + "/plantilla.json"));
  json leido = libro::leer(man, plantilla + "/datos.xlsx");
  bool hallada = false;
  for (auto& f : leido["hojas"]["Movimientos"]) hallada = hallada || f["concepto"] == "Prueba del paquete";
  EXPECT_TRUE(hallada) << leido["hojas"]["Movimientos"].dump();

  // Nothing under the installed prefix changed.
  EXPECT_EQ(foto(raiz()), antes);

  // --version and --help, in Spanish, naming where the data live.
  auto [rv, version] = ejecutar("HOME=" + comillas(casa.str()) + " " + comillas(exe) + " --version");
  EXPECT_EQ(rv, 0);
  EXPECT_EQ(version, "Cuadrix " CX_VERSION "\n");
  auto [ra, ayuda] = ejecutar("HOME=" + comillas(casa.str()) + " XDG_DATA_HOME= " + comillas(exe) + " --help");
  EXPECT_EQ(ra, 0);
  for (const char* t : {"Uso: cuadrix", "--puente", "--probar", "--debug", "--version", "--help", datos.c_str()})
    EXPECT_NE(ayuda.find(t), std::string::npos) << t << "\n" << ayuda;
}

TEST_F(Paquete, LasHerramientasDeDebianNoReportanErrores) {
  auto [rl, lintian] = ejecutar("lintian --tag-display-limit 0 " + comillas(CX_DEB));
  std::cout << "lintian:\n" << lintian;
  for (const auto& l : partir(lintian)) EXPECT_NE(l.rfind("E: ", 0), 0u) << l;
  EXPECT_EQ(rl, 0) << lintian;

  std::string desktop = raiz() + "/usr/share/applications/com.orvana.Cuadrix.desktop";
  auto [rd, dout] = ejecutar("desktop-file-validate " + comillas(desktop));
  std::cout << "desktop-file-validate:\n" << dout;
  EXPECT_EQ(rd, 0) << dout;
  EXPECT_NE(prueba::leer(desktop).find("StartupWMClass=Orvana.Cuadrix\n"), std::string::npos);

  auto [rm, mout] = ejecutar("appstreamcli validate --no-net " +
                             comillas(raiz() + "/usr/share/metainfo/com.orvana.Cuadrix.metainfo.xml"));
  std::cout << "appstreamcli validate --no-net:\n" << mout;
  EXPECT_EQ(rm, 0) << mout;

  // What the program needs at run time beyond its linked libraries.
  auto [rc, campos] = ejecutar("dpkg-deb -f " + comillas(CX_DEB) + " Depends Suggests Maintainer");
  EXPECT_NE(campos.find("librsvg2-common"), std::string::npos) << campos;
  EXPECT_NE(campos.find("libwebkit2gtk-4.1"), std::string::npos) << campos;
  EXPECT_NE(campos.find("Suggests: libreoffice-calc"), std::string::npos) << campos;

  // The icon at each size the theme folder names.
  for (int t : {16, 48, 256}) {
    std::string png = prueba::leer(raiz() + "/usr/share/icons/hicolor/" + std::to_string(t) + "x" +
                                   std::to_string(t) + "/apps/com.orvana.Cuadrix.png");
    ASSERT_GE(png.size(), 24u) << t;
    auto ancho = [&](size_t i) {
      return (static_cast<unsigned char>(png[i]) << 24) | (static_cast<unsigned char>(png[i + 1]) << 16) |
             (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
    };
    EXPECT_EQ(ancho(16), static_cast<unsigned>(t));
    EXPECT_EQ(ancho(20), static_cast<unsigned>(t));
  }
}
