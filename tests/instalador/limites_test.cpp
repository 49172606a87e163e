// Packages made to fill the disk: too many entries, too many bytes in all, an
// entry inflated past 1000 times its size, an entry bringing more bytes than it
// declares. None of them writes anything; real content stays installable.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "instalador/paquete.h"
#include "instalar_prueba.h"

namespace fs = std::filesystem;
using prueba::manifiesto;
using prueba::Pieza;
using prueba::todo_en;

namespace {

std::string aleatorio(size_t n, unsigned semilla) {
  std::mt19937 g(semilla);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

void poner32(std::string& b, size_t en, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[en + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Makes the archive's headers (local and central) declare `tam` inflated bytes
// for the entry `nombre`, as a forged package would.
void declarar_tamano(std::string& zip, const std::string& nombre, std::uint32_t tam) {
  int cambios = 0;
  for (size_t i = 0; (i = zip.find("PK", i)) != std::string::npos; i += 2) {
    if (i + 46 > zip.size()) break;
    if (zip.compare(i, 4, "PK\3\4") == 0 && zip.compare(i + 30, nombre.size(), nombre) == 0) {
      poner32(zip, i + 22, tam);
      ++cambios;
    } else if (zip.compare(i, 4, "PK\1\2") == 0 && zip.compare(i + 46, nombre.size(), nombre) == 0) {
      poner32(zip, i + 24, tam);
      ++cambios;
    }
  }
  ASSERT_EQ(cambios, 2) << nombre;
}

// Inflated size over compressed size of an entry, as the archive says.
double proporcion(const std::string& ruta, const std::string& nombre) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
  zip_stat_t st;
  zip_stat(z, nombre.c_str(), 0, &st);
  zip_discard(z);
  return double(st.size) / double(st.comp_size);
}

}  // namespace

TEST_F(Instalar, UnPaqueteFueraDeMedidaNoEscribeNada) {
  const std::string NADA = ". No instalé nada.";
  struct Caso {
    std::string nombre, zip, error;
  };
  std::vector<Caso> casos;

  // 8 MiB of zeros: deflate shrinks them about 1030 times.
  casos.push_back({"bomba", zip({{"b/plantilla.json", manifiesto("b")}, {"b/relleno.bin", std::string(8 << 20, '\0')}}, "bomba.zip"),
                   "Ese .zip no se puede instalar: su archivo «b/relleno.bin» ocuparía 8 MiB al descomprimirlo, más de "
                   "mil veces lo que ocupa comprimido. Un .zip así está hecho para llenar el disco; no instalé nada."});
  ASSERT_GT(proporcion(casos.back().zip, "b/relleno.bin"), 1000);

  // Two entries that each say they inflate 300 times, to 700 MiB: 1.4 GiB in all.
  {
    std::string ruta = zip({{"b/plantilla.json", manifiesto("b")},
                            {"b/uno.bin", aleatorio(5 << 19, 1), Pieza::guardado},
                            {"b/dos.bin", aleatorio(5 << 19, 2), Pieza::guardado}},
                           "total.zip");
    std::string bytes = prueba::leer(ruta);
    declarar_tamano(bytes, "b/uno.bin", 700u << 20);
    declarar_tamano(bytes, "b/dos.bin", 700u << 20);
    prueba::escribir(ruta, bytes);
    casos.push_back({"total", ruta,
                     "Ese .zip no se puede instalar: descomprimido ocuparía 1,4 GiB, y una instalación no puede pasar "
                     "de 1,0 GiB" + NADA});
  }

  // One entry past the most a package may hold.
  {
    std::vector<Pieza> piezas = {{"b/plantilla.json", manifiesto("b")}};
    for (size_t i = 1; i <= instalador::ENTRADAS_MAXIMAS; ++i) piezas.push_back({"b/x/" + std::to_string(i), ""});
    casos.push_back({"entradas", zip(piezas, "entradas.zip"),
                     "Ese .zip no se puede instalar: trae 50001 archivos, y una instalación no puede pasar de 50000" +
                         NADA});
  }

  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(instalador::instalar(c.zip), (json{{"ok", false}, {"error", c.error}}));
    EXPECT_FALSE(fs::exists(en("b")));
    EXPECT_TRUE(todo_en(tmp.str()).empty());
  }
}

TEST_F(Instalar, UnaEntradaQueTraeMasDeLoQueDeclaraSeCorta) {
  std::string ruta = zip({{"b/plantilla.json", manifiesto("b")}, {"b/grande.bin", aleatorio(1 << 20, 3), Pieza::guardado}});
  std::string bytes = prueba::leer(ruta);
  declarar_tamano(bytes, "b/grande.bin", 1000);
  prueba::escribir(ruta, bytes);
  try {
    json r = instalador::instalar(ruta);
    ADD_FAILURE() << "instaló: " << r;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("b/grande.bin"), std::string::npos) << e.what();
  }
  // Nothing of it stays, not even the half-written file, and the template never came.
  EXPECT_EQ(todo_en(en("b")), std::set<std::string>{});
}

TEST_F(Instalar, ContenidoRealMuyComprimibleSeInstala) {
  // Zeros with one random byte in each KiB: about 100 to 1, like the largest
  // real workbooks.
  std::string datos(4 << 20, '\0');
  std::mt19937 g(4);
  for (size_t i = 0; i < datos.size(); i += 1024) datos[i + g() % 1024] = static_cast<char>(g() | 1);
  std::string ruta = zip({{"b/plantilla.json", manifiesto("b")}, {"b/libro.bin", datos}});
  double p = proporcion(ruta, "b/libro.bin");
  ASSERT_GT(p, 50);
  ASSERT_LT(p, 1000);
  json r = instalador::instalar(ruta);
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(prueba::leer(en("b/libro.bin")), datos);
}
