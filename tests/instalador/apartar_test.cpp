// The workbooks an install sets aside: how a start after a cut-short install
// puts them back, and what a full disk leaves.
#include "instalador/apartar.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "instalador/instalar.h"
#include "paquete_prueba.h"
#include "registro/base_prueba.h"
#include "registro/respaldos.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> nombres_en(const std::string& carpeta) {
  std::set<std::string> r;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(carpeta, ec)) r.insert(e.path().filename().string());
  return r;
}

std::string bytes_al_azar(size_t n) {
  std::mt19937 g(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

const auto LECTURA_ESCRITURA = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

}  // namespace

class Apartar : public ConBase {
 protected:
  std::string dir, libro;
  const std::string DATOS = "MIS DATOS\n\0fin";
  void SetUp() override {
    ConBase::SetUp();
    dir = casa / "Plantillas/caja";
    libro = dir + "/datos.xlsx";
    plantilla("caja", R"({"id":"caja"})");
    prueba::escribir(libro, DATOS);
    fs::permissions(libro, LECTURA_ESCRITURA);
  }
  std::string respaldos() { return casa / "Respaldos/caja"; }
};

TEST_F(Apartar, UnArranqueTerminaLaInstalacionCortada) {
  const std::string nuevo = dir + "/nuevo.xlsx";
  struct Caso {
    const char* nombre;
    bool llevar;               // the package named nuevo.xlsx
    const char* manifiesto;    // the installed manifest when the install stopped ("" unchanged)
    const char* hecho;         // what the install had done: "" nothing, "borrado", "llevado", "cambiado"
    std::string linea;         // the line the start prints
    bool queda_nuevo;          // nuevo.xlsx is there afterwards, holding DATOS
  };
  const Caso casos[] = {
      {"libro en su sitio", false, "", "", "tu libro está completo en " + libro + ".", false},
      {"libro que falta", false, "", "borrado", "devolví tu libro a " + libro + ".", false},
      {"llevado antes del manifiesto", true, "", "llevado", "tu libro está completo en " + libro + ".", false},
      {"manifiesto nuevo sin el libro llevado", true, R"({"id":"caja","xlsx":"nuevo.xlsx"})", "",
       "devolví tu libro a " + nuevo + ".", true},
      {"manifiesto nuevo con el libro llevado", true, R"({"id":"caja","xlsx":"nuevo.xlsx"})", "llevado",
       "tu libro está completo en " + nuevo + ".", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove_all(casa / "Respaldos");
    fs::remove(nuevo);
    plantilla("caja", R"({"id":"caja"})");
    prueba::escribir(libro, DATOS);

    std::optional<instalador::Llevar> llevar;
    if (c.llevar) llevar = instalador::Llevar{libro, nuevo};
    auto ap = instalador::apartar("caja", dir, {libro, nuevo}, llevar);
    ASSERT_TRUE(ap);
    if (std::string(c.hecho) == "borrado") fs::remove(libro);
    if (std::string(c.hecho) == "llevado") fs::copy_file(libro, nuevo);
    if (*c.manifiesto) plantilla("caja", c.manifiesto);
    // Half-written files of the cut: an extracted one, and a record of another install.
    prueba::escribir(dir + "/img/logo.png.cx-parcial", "a med");
    prueba::escribir(respaldos() + "/.instalacion.cx-parcial-99", "{\"id\": ");

    EXPECT_EQ(instalador::recuperar_instalaciones(),
              std::vector<std::string>{"Instalación interrumpida de caja: " + c.linea});
    EXPECT_EQ(prueba::leer(libro), DATOS);
    EXPECT_EQ(fs::status(libro).permissions() & fs::perms::all, LECTURA_ESCRITURA);
    EXPECT_EQ(fs::exists(nuevo), c.queda_nuevo);
    EXPECT_FALSE(fs::exists(dir + "/img/logo.png.cx-parcial"));
    if (c.queda_nuevo) {
      EXPECT_EQ(prueba::leer(nuevo), DATOS);
      EXPECT_EQ(fs::status(nuevo).permissions() & fs::perms::all, LECTURA_ESCRITURA);
    }
    // The copy and the record are gone, the dated backup stays; the next start has nothing to do.
    auto quedan = nombres_en(respaldos());
    ASSERT_EQ(quedan.size(), 1u);
    EXPECT_EQ(quedan.begin()->rfind("datos ", 0), 0u) << *quedan.begin();
    EXPECT_TRUE(instalador::recuperar_instalaciones().empty());
  }
}

TEST_F(Apartar, UnCambioDeFueraNoSeBorraNiSePisa) {
  // The user edited the carried workbook by hand after the cut: it is theirs now.
  const std::string nuevo = dir + "/nuevo.xlsx";
  auto ap = instalador::apartar("caja", dir, {libro}, instalador::Llevar{libro, nuevo});
  prueba::escribir(nuevo, "EDITADO");
  prueba::escribir(libro, "TAMBIEN EDITADO");
  EXPECT_EQ(instalador::recuperar_instalaciones(),
            std::vector<std::string>{"Instalación interrumpida de caja: tu libro está completo en " + libro +
                                     "; la copia que aparté antes de instalar sigue en " + ap->libros[0].apartado +
                                     "."});
  EXPECT_EQ(prueba::leer(nuevo), "EDITADO");
  EXPECT_EQ(prueba::leer(libro), "TAMBIEN EDITADO");
  EXPECT_EQ(prueba::leer(ap->libros[0].apartado), DATOS);
}

TEST_F(Apartar, UnRegistroDudosoNoSeUsa) {
  fs::create_directories(respaldos());
  prueba::escribir(respaldos() + "/.instalacion roto.json", "{\"id\": ");
  // A record that would write outside the templates folder.
  prueba::escribir(casa / "copia.xlsx", "COPIA");
  json fuera = {{"id", "caja"},
                {"carpeta", dir},
                {"libros", {{{"ruta", casa / "fuera.xlsx"}, {"apartado", casa / "copia.xlsx"}, {"modo", 420}}}}};
  prueba::escribir(respaldos() + "/.instalacion fuera.json", fuera.dump());

  auto lineas = instalador::recuperar_instalaciones();
  ASSERT_EQ(lineas.size(), 2u);
  for (const auto& l : lineas) EXPECT_EQ(l.rfind("No pude leer el registro de una instalación interrumpida", 0), 0u) << l;
  EXPECT_FALSE(fs::exists(casa / "fuera.xlsx"));
  EXPECT_EQ(nombres_en(respaldos()), (std::set<std::string>{".instalacion fuera.json", ".instalacion roto.json"}));
}

TEST_F(Apartar, LasCopiasNuncaSePisanNiSePodan) {
  auto a = instalador::apartar("caja", dir, {libro}, std::nullopt);
  prueba::escribir(libro, "OTRA VERSION");
  auto b = instalador::apartar("caja", dir, {libro}, std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->libros[0].apartado, b->libros[0].apartado);
  EXPECT_NE(a->registro, b->registro);
  // Forty more dated backups prune the dated ones only.
  for (int i = 0; i < 40; ++i) {
    fs::last_write_time(libro, fs::file_time_type::clock::now() - std::chrono::hours(24 * (i + 1)));
    registro::respaldar("caja", libro);
  }
  EXPECT_EQ(prueba::leer(a->libros[0].apartado), DATOS);
  EXPECT_EQ(prueba::leer(b->libros[0].apartado), "OTRA VERSION");
  EXPECT_TRUE(fs::exists(a->registro) && fs::exists(b->registro));
}

// A small tmpfs as the templates folder, so that a copy back runs out of room.
class DiscoLleno : public Apartar {
 protected:
  bool montado = false;
  void SetUp() override {
    ConBase::SetUp();
    fs::create_directories(casa / "Plantillas");
    if (::mount("tmpfs", (casa / "Plantillas").c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "no puedo montar un tmpfs aquí: " << std::strerror(errno);
    montado = true;
    dir = casa / "Plantillas/caja";
    libro = dir + "/datos.xlsx";
    plantilla("caja", R"({"id":"caja"})");
  }
  void TearDown() override {
    if (montado) ::umount2((casa / "Plantillas").c_str(), MNT_DETACH);
    ConBase::TearDown();
  }
  void agrandar() { ASSERT_EQ(::mount("tmpfs", (casa / "Plantillas").c_str(), "tmpfs", MS_REMOUNT, "size=2m"), 0); }
};

TEST_F(DiscoLleno, AlLlevarElLibroNadaSePierde) {
  const std::string datos = bytes_al_azar(150 * 1024);  // no room for a second copy
  prueba::escribir(libro, datos);
  std::string p = casa / "paquete.zip";
  prueba::hacer_zip(p, {{"caja/plantilla.json", R"({"id":"caja","xlsx":"nuevo.xlsx"})"},
                        {"caja/vista.html", "v"},
                        {"caja/nuevo.xlsx", "PAQUETE"}});
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    try {
      instalador::instalar(p);
      ADD_FAILURE() << "no falló";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Tu libro está completo en " + libro), std::string::npos) << e.what();
    }
    EXPECT_EQ(prueba::leer(libro), datos);
    EXPECT_EQ(prueba::leer(dir + "/plantilla.json"), R"({"id":"caja"})");  // the template still opens it
    // The view came before the workbook's turn and stays; nothing half-written does.
    EXPECT_EQ(nombres_en(dir), (std::set<std::string>{"datos.xlsx", "plantilla.json", "vista.html"}));
  }
  agrandar();
  json r = instalador::instalar(p);
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(prueba::leer(dir + "/nuevo.xlsx"), datos);
  EXPECT_EQ(prueba::leer(libro), datos);
}

TEST_F(DiscoLleno, AlDevolverElLibroQuedaApartadoYLoNombra) {
  const std::string datos = bytes_al_azar(150 * 1024);
  prueba::escribir(libro, datos);
  auto ap = instalador::apartar("caja", dir, {libro}, std::nullopt);
  ASSERT_TRUE(ap);
  const std::string copia = ap->libros[0].apartado;
  fs::remove(libro);
  prueba::escribir(dir + "/relleno", bytes_al_azar(200 * 1024));  // what the package filled

  auto lineas = instalador::recuperar_instalaciones();
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_NE(lineas[0].find("no pude devolver tu libro a " + libro), std::string::npos) << lineas[0];
  EXPECT_NE(lineas[0].find("quedó guardado en " + copia), std::string::npos) << lineas[0];
  EXPECT_EQ(prueba::leer(copia), datos);
  EXPECT_FALSE(fs::exists(libro + ".cx-parcial"));

  // An install meanwhile, on the still full disk, leaves that copy alone.
  std::string p = casa / "paquete.zip";
  prueba::hacer_zip(p, {{"caja/plantilla.json", R"({"id":"caja"})"}, {"caja/vista.html", bytes_al_azar(100 * 1024)}});
  EXPECT_THROW(instalador::instalar(p), std::runtime_error);
  EXPECT_EQ(prueba::leer(copia), datos);

  // With room again, the next start puts it back.
  agrandar();
  EXPECT_EQ(instalador::recuperar_instalaciones(),
            std::vector<std::string>{"Instalación interrumpida de caja: devolví tu libro a " + libro + "."});
  EXPECT_EQ(prueba::leer(libro), datos);
  EXPECT_FALSE(fs::exists(copia));
}
