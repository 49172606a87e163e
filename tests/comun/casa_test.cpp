/*
 * Checks where the program finds its resources, where it keeps the user's folder and how the first
 * templates get there. comun::observar gathers facts about disk and environment into an Entorno,
 * comun::decidir turns those facts into three paths, and comun::sembrar copies the templates to
 * the user's side. Since decidir gets its facts as data, the tables can describe Windows or a root
 * install on any system; the later tests use real files in a temporary folder.
 */
#include "comun/casa.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "carpeta_prueba.h"

namespace {

// recursos, casa and semilla are the expected paths. semilla is empty in the cases where casa
// equals recursos, since the templates would be copied onto themselves; otherwise it is recursos
// plus Plantillas.
struct Caso {
  const char* nombre;
  comun::Entorno e;
  const char* recursos;
  const char* casa;
  const char* semilla;
};

}  // namespace

// In each row the three flags after the program's folder mean web/ beside it, an installed layout
// and a writable folder; the next two texts are XDG_DATA_HOME and the home folder. For /opt/cx/bin
// with only the installed flag set, bin gives way to share/cuadrix, and the empty XDG_DATA_HOME
// sends casa to /home/ana/.local/share/cuadrix.
TEST(Casa, LaDisposicionDecideLasCarpetas) {
  const Caso casos[] = {
      {"carpeta de compilación",
       {"/src/build", true, false, true, "/x", "/home/ana", false, false, ""},
       "/src/build", "/src/build", ""},
      {"instalado, XDG_DATA_HOME dado",
       {"/usr/bin", false, true, false, "/datos/ana", "/home/ana", false, false, ""},
       "/usr/share/cuadrix", "/datos/ana/cuadrix", "/usr/share/cuadrix/Plantillas"},
      {"instalado, sin XDG_DATA_HOME",
       {"/opt/cx/bin", false, true, false, "", "/home/ana", false, false, ""},
       "/opt/cx/share/cuadrix", "/home/ana/.local/share/cuadrix", "/opt/cx/share/cuadrix/Plantillas"},
      {"instalado y ejecutado como root: decide la disposición, no el permiso",
       {"/usr/bin", false, true, true, "", "/root", false, false, ""},
       "/usr/share/cuadrix", "/root/.local/share/cuadrix", "/usr/share/cuadrix/Plantillas"},
      {"XDG_DATA_HOME relativo se ignora",
       {"/usr/bin", false, true, false, "datos", "/home/ana", false, false, ""},
       "/usr/share/cuadrix", "/home/ana/.local/share/cuadrix", "/usr/share/cuadrix/Plantillas"},
      {"carpeta descomprimida de solo lectura",
       {"/media/cd/Cuadrix", true, false, false, "", "/home/ana", false, false, ""},
       "/media/cd/Cuadrix", "/home/ana/.local/share/cuadrix", "/media/cd/Cuadrix/Plantillas"},
      {"web/ al lado gana sobre una instalación vecina",
       {"/usr/bin", true, true, true, "", "/home/ana", false, false, ""},
       "/usr/bin", "/usr/bin", ""},
      {"ni web/ al lado ni instalado: la carpeta del programa",
       {"/tmp/t/tests", false, false, true, "", "/home/ana", false, false, ""},
       "/tmp/t/tests", "/tmp/t/tests", ""},
      {"sin carpeta de usuario conocida se queda en la del programa",
       {"/media/cd/Cuadrix", true, false, false, "", "", false, false, ""},
       "/media/cd/Cuadrix", "/media/cd/Cuadrix", ""},
  };
  for (const auto& c : casos) {
    comun::Carpetas r = comun::decidir(c.e);
    EXPECT_EQ(r.recursos, c.recursos) << c.nombre;
    EXPECT_EQ(r.casa, c.casa) << c.nombre;
    EXPECT_EQ(r.semilla, c.semilla) << c.nombre;
  }
}

TEST(Casa, ReglasDeWindows) {
  // web/ is beside the program in all these rows, so the marker, the write permission and the
  // documents folder decide the result. A marker or a read-only folder moves casa to Cuadrix under
  // documentos, unless documentos is empty.
  auto win = [](const char* exe, bool marca, bool escribible, const char* documentos) {
    comun::Entorno e;
    e.windows = true;
    e.exe = exe;
    e.web_al_lado = true;
    e.marca_instalado = marca;
    e.exe_escribible = escribible;
    e.documentos = documentos;
    e.home = "/home/ana";  // a Linux fact, never used there
    return e;
  };
  const Caso casos[] = {
      {"descomprimido en una carpeta propia",
       win("D:\\Caja\\Cuadrix", false, true, "C:\\Users\\ana\\Documents"),
       "D:\\Caja\\Cuadrix", "D:\\Caja\\Cuadrix", ""},
      {"instalado: la marca manda aunque se pueda escribir",
       win("C:\\Users\\ana\\AppData\\Local\\Programs\\Cuadrix", true, true, "C:\\Users\\ana\\Documents"),
       "C:\\Users\\ana\\AppData\\Local\\Programs\\Cuadrix", "C:\\Users\\ana\\Documents\\Cuadrix",
       "C:\\Users\\ana\\AppData\\Local\\Programs\\Cuadrix\\Plantillas"},
      {"descomprimido en Archivos de programa, sin permiso de escritura",
       win("C:\\Program Files\\Cuadrix", false, false, "C:\\Users\\año\\Documents"),
       "C:\\Program Files\\Cuadrix", "C:\\Users\\año\\Documents\\Cuadrix",
       "C:\\Program Files\\Cuadrix\\Plantillas"},
      {"sin carpeta Documentos conocida se queda en la del programa",
       win("C:\\Program Files\\Cuadrix", true, false, ""),
       "C:\\Program Files\\Cuadrix", "C:\\Program Files\\Cuadrix", ""},
  };
  for (const auto& c : casos) {
    comun::Carpetas r = comun::decidir(c.e);
    EXPECT_EQ(r.recursos, c.recursos) << c.nombre;
    EXPECT_EQ(r.casa, c.casa) << c.nombre;
    EXPECT_EQ(r.semilla, c.semilla) << c.nombre;
  }
}

TEST(Casa, ObservaUnPrefijoInstaladoYUnaCarpetaDeCompilacion) {
  prueba::Carpeta raiz;
  prueba::escribir(raiz / "usr/share/cuadrix/web/index.html", "x");
  std::filesystem::create_directories(raiz / "usr/bin");
  prueba::escribir(raiz / "build/web/index.html", "x");
  // The variable stays set for the build folder below too, where web/ beside a writable program
  // must win over it.
  setenv("XDG_DATA_HOME", (raiz / "xdg").c_str(), 1);

  // usr/bin has no web/ of its own, so the installed copy is found through ../share/cuadrix.
  comun::Carpetas inst = comun::decidir(comun::observar(raiz / "usr/bin"));
  EXPECT_EQ(inst.recursos, raiz / "usr/share/cuadrix");
  EXPECT_EQ(inst.casa, raiz / "xdg/cuadrix");

  comun::Carpetas comp = comun::decidir(comun::observar(raiz / "build"));
  EXPECT_EQ(comp.recursos, raiz / "build");
  EXPECT_EQ(comp.casa, raiz / "build");
  unsetenv("XDG_DATA_HOME");
}

TEST(Casa, SembrarCopiaUnaSolaVezYNoPisaLoDelUsuario) {
  prueba::Carpeta d;
  prueba::escribir(d / "origen/caja/plantilla.json", "{}");
  prueba::escribir(d / "origen/caja/sub/vista.html", "<p>");
  std::string error;
  ASSERT_TRUE(comun::sembrar(d / "origen", d / "casa/Plantillas", error)) << error;
  EXPECT_EQ(prueba::leer(d / "casa/Plantillas/caja/sub/vista.html"), "<p>");

  // The user's changes stay; a later start copies nothing, even if the user
  // removed every template.
  std::filesystem::remove_all(d / "casa/Plantillas/caja");
  // Plantillas itself still exists, now empty, and an existing destination counts as already
  // seeded.
  ASSERT_TRUE(comun::sembrar(d / "origen", d / "casa/Plantillas", error));
  EXPECT_FALSE(std::filesystem::exists(d / "casa/Plantillas/caja"));
  for (const auto& f : std::filesystem::directory_iterator(d / "casa"))
    EXPECT_EQ(f.path().filename(), "Plantillas") << "resto de una copia";

  // Without a source there is nothing to seed and nothing fails.
  EXPECT_TRUE(comun::sembrar(d / "no-existe", d / "otra/Plantillas", error));
  EXPECT_FALSE(std::filesystem::exists(d / "otra/Plantillas"));
}

// A half-made Plantillas would count as seeded at the next start, and the missing templates would
// never be copied.
TEST(Casa, UnaCopiaFallidaNoDejaUnaCarpetaAMedias) {
  prueba::Carpeta d;
  prueba::escribir(d / "origen/a/plantilla.json", "{}");
  // A named pipe cannot be copied: the copy stops after the first template.
  ASSERT_EQ(mkfifo((d / "origen/b").c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(comun::sembrar(d / "origen", d / "casa/Plantillas", error));
  EXPECT_NE(error.find("No pude copiar"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(d / "casa/Plantillas"));
  // is_empty throws on a missing path, so casa must exist here, with no partial copy left under
  // another name.
  EXPECT_TRUE(std::filesystem::is_empty(d / "casa"));
}
