// Putting a new workbook in place when another program may have put its own
// version there meanwhile: whatever is found that is not the file the caller
// expected is kept whole beside it, with a swap and where the filesystem
// refuses swaps (as vfat, exFAT and NFS do).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "carpeta_prueba.h"
#include "comun/sistema.h"
#include "libro/libro.h"

namespace fs = std::filesystem;

namespace {

const json MAN = json::parse(R"({"hojas": [{"nombre": "Datos", "cols": [{"k": "nota"}]}]})");

json estado_con(const std::string& nota) { return {{"config", json::object()}, {"hojas", {{"Datos", {{{"nota", nota}}}}}}}; }

std::string nota_de(const std::string& ruta) { return libro::leer(MAN, ruta)["hojas"]["Datos"][0]["nota"]; }

// Writes `bytes` over the file in place, then gives it back its modification
// time: inode, size and modification time stay; only the change time moves.
void editar_en_su_sitio(const std::string& ruta, const std::string& bytes) {
  struct stat st{};
  ASSERT_EQ(::stat(ruta.c_str(), &st), 0);
  ASSERT_EQ(static_cast<size_t>(st.st_size), bytes.size());
  int fd = ::open(ruta.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  struct timespec t[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), t, 0), 0);
}

struct Sin_intercambio {
  explicit Sin_intercambio(bool si) { comun::_sin_intercambio(si); }
  ~Sin_intercambio() { comun::_sin_intercambio(false); }
};

TEST(Colocar, LoQueOtroProgramaPusoEnSuLugarQuedaAlLado) {
  struct Caso {
    const char* que;
    bool habia;                                        // a workbook existed when the caller last looked
    std::function<void(const std::string&)> fuera;     // what happened meanwhile
    bool aparta;                                       // the file found is kept
  };
  const Caso casos[] = {
      {"nada cambió", true, [](const std::string&) {}, false},
      {"otro programa lo reemplazó con un rename", true,
       [](const std::string& libro) {
         ASSERT_TRUE(libro::escribir(MAN, estado_con("de fuera"), libro + ".otro.xlsx").first);
         fs::rename(libro + ".otro.xlsx", libro);
       },
       true},
      {"lo editaron en su sitio sin cambiar tamaño ni fecha", true,
       [](const std::string& libro) { editar_en_su_sitio(libro, std::string(fs::file_size(libro), 'Z')); }, true},
      {"lo borraron", true, [](const std::string& libro) { fs::remove(libro); }, false},
      {"no había y ahora hay uno", false,
       [](const std::string& libro) { ASSERT_TRUE(libro::escribir(MAN, estado_con("de fuera"), libro).first); }, true},
      {"no había ni hay", false, [](const std::string&) {}, false},
  };
  for (bool sin_intercambio : {false, true}) {
    Sin_intercambio modo(sin_intercambio);
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.que) + (sin_intercambio ? " (sin intercambio)" : ""));
      prueba::Carpeta dir;
      const std::string libro = dir / "datos.xlsx";
      if (c.habia) {
        ASSERT_TRUE(libro::escribir(MAN, estado_con("nuestra"), libro).first);
      }
      libro::Sitio sitio;
      sitio.esperado = comun::identidad(libro);
      int pedidos = 0;
      sitio.nombre_ajeno = [&](const std::string& carpeta, const comun::Identidad& suya) {
        ++pedidos;
        EXPECT_TRUE(suya.existe);
        return carpeta + "/datos (de fuera " + std::to_string(pedidos) + ").xlsx";
      };
      c.fuera(libro);
      std::string suyos = fs::exists(libro) ? prueba::leer(libro) : "";
      comun::Identidad suya = comun::identidad(libro);

      auto [ok, msg] = libro::escribir(MAN, estado_con("nueva"), libro, &sitio);
      ASSERT_TRUE(ok) << msg;
      EXPECT_EQ(msg, "guardado");
      EXPECT_EQ(nota_de(libro), "nueva");
      EXPECT_TRUE(sitio.puesto == comun::identidad(libro));
      EXPECT_FALSE(fs::exists(libro + ".tmp"));
      if (c.aparta) {
        ASSERT_NE(sitio.apartado, "");
        EXPECT_EQ(fs::path(sitio.apartado).parent_path(), dir.ruta);
        EXPECT_EQ(prueba::leer(sitio.apartado), suyos);
        // Swapped out, the very file is kept; without swaps, a copy of it.
        EXPECT_EQ(comun::identidad(sitio.apartado).nodo == suya.nodo, !sin_intercambio);
      } else {
        EXPECT_EQ(sitio.apartado, "");
        EXPECT_EQ(pedidos, 0);
      }
      size_t archivos = 0;
      for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir.ruta)) ++archivos;
      EXPECT_EQ(archivos, c.aparta ? 2u : 1u);
    }
  }
}

TEST(Colocar, SiNoPuedeApartarloNoLoReemplaza) {
  for (bool sin_intercambio : {false, true}) {
    SCOPED_TRACE(sin_intercambio ? "sin intercambio" : "con intercambio");
    Sin_intercambio modo(sin_intercambio);
    prueba::Carpeta dir;
    const std::string libro = dir / "datos.xlsx";
    ASSERT_TRUE(libro::escribir(MAN, estado_con("nuestra"), libro).first);
    libro::Sitio sitio;
    sitio.esperado = comun::identidad(libro);
    sitio.nombre_ajeno = [&](const std::string& carpeta, const comun::Identidad&) {
      return carpeta + "/no-existe/copia.xlsx";  // a folder that is not there: the rename or copy fails
    };
    ASSERT_TRUE(libro::escribir(MAN, estado_con("de fuera"), libro + ".otro.xlsx").first);
    fs::rename(libro + ".otro.xlsx", libro);
    std::string suyos = prueba::leer(libro);

    auto [ok, msg] = libro::escribir(MAN, estado_con("nueva"), libro, &sitio);
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("No pude apartar la versión del Excel que otro programa puso en su lugar"), std::string::npos)
        << msg;
    EXPECT_EQ(prueba::leer(libro), suyos);
    EXPECT_EQ(sitio.apartado, "");
    EXPECT_FALSE(fs::exists(libro + ".tmp"));
  }
}

}  // namespace
