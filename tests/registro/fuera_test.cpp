// The workbook and the other programs that write it: a version a sync tool
// renames in while the program saves, an edit that keeps size and time, and
// the save status when the writer has something to say.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <utility>
#include <set>
#include <thread>

#include "base_prueba.h"
#include "comun/sistema.h"
#include "libro/libro.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace {

const char* MANIFIESTO = R"({"nombre": "Caja", "hojas": [{"nombre": "Datos", "cols": [{"k": "id", "tipo": "entero"},
  {"k": "nota", "tipo": "texto"}, {"k": "monto", "tipo": "bs"}]}], "config": [["tasa", "1"]]})";

class Fuera : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    plantilla("caja", MANIFIESTO);
    registro::escanear();
  }
  void TearDown() override {
    registro::_fijar_escritor(nullptr);
    ConBase::TearDown();
  }
  std::string libro() { return casa / "Plantillas/caja/datos.xlsx"; }
  json man() { return json::parse(MANIFIESTO); }
  // Every note of the workbook and of every copy kept beside it.
  std::set<std::string> notas_en_la_carpeta() {
    std::set<std::string> r;
    for (const auto& f : fs::directory_iterator(casa / "Plantillas/caja")) {
      std::string n = f.path().filename().string();
      if (n != "datos.xlsx" && n.rfind("datos (cambios de fuera ", 0) != 0) continue;
      const json leido = libro::leer(man(), f.path().string());
      for (const auto& fila : leido["hojas"]["Datos"]) r.insert(fila.value("nota", ""));
    }
    return r;
  }
};

TEST_F(Fuera, LoQueUnSincronizadorPoneMientrasSeGuardaQuedaEnElLibroOEnUnaCopia) {
  // Rows enough for a write to take a while, as a real workbook's does.
  json filas = json::array();
  for (int i = 1; i <= 6000; ++i) filas.push_back({{"id", i}, {"nota", "fila " + std::to_string(i)}, {"monto", i * 1.5}});
  registro::cargar("caja")["hojas"]["Datos"] = filas;
  ASSERT_TRUE(registro::guardar("caja"));

  // A sync tool: reads the workbook as it is, adds its row, writes it beside
  // and renames it over the workbook, again and again.
  std::atomic<bool> fin{false};
  std::vector<std::string> suyas;
  std::thread sincronizador([&] {
    std::mt19937 azar(7);
    const json m = man();
    for (int n = 0; !fin; ++n) {
      json st;
      try {
        st = libro::leer(m, libro());
      } catch (const std::exception&) {
        continue;
      }
      std::string nota = "de fuera " + std::to_string(n);
      st["hojas"]["Datos"].push_back({{"id", 100000 + n}, {"nota", nota}});
      std::string otro = casa / "Plantillas/caja/.sync-datos.xlsx";
      if (!libro::escribir(m, st, otro).first) continue;
      fs::rename(otro, libro());
      suyas.push_back(nota);
      std::this_thread::sleep_for(std::chrono::milliseconds(azar() % 120));
    }
  });
  for (int i = 0; i < 25; ++i) {
    json s = registro::fila_guardar("caja", "Datos", {{"nota", "mía " + std::to_string(i)}});
    EXPECT_EQ(s["guardado"]["ok"], true) << s["guardado"];
  }
  fin = true;
  sincronizador.join();
  ASSERT_FALSE(suyas.empty());
  std::set<std::string> hay = notas_en_la_carpeta();
  for (const auto& n : suyas) EXPECT_TRUE(hay.count(n)) << n << " se perdió sin copia";
}

// Another version of the workbook on disk, which holds state `e`, of exactly
// its size: its first row's note becomes `prefijo` and three digits, searched
// until the compressed file comes out as long. Its bytes and that note.
std::pair<std::string, std::string> misma_talla(const json& man, json e, const std::string& libro,
                                                const std::string& prefijo, const std::string& otro) {
  for (int n = 100; n < 1000; ++n) {
    std::string nota = prefijo + std::to_string(n);
    e["hojas"]["Datos"][0]["nota"] = nota;
    if (!libro::escribir(man, e, otro).first) break;
    if (fs::file_size(otro) == fs::file_size(libro)) return {prueba::leer(otro), nota};
  }
  return {"", ""};
}

// Writes `bytes` over the workbook in place and gives it back its
// modification time: inode, size and modification time stay as they were.
void editar_en_su_sitio(const std::string& libro, const std::string& bytes) {
  struct stat antes{};
  ASSERT_EQ(::stat(libro.c_str(), &antes), 0);
  int fd = ::open(libro.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  struct timespec t[2] = {antes.st_atim, antes.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, libro.c_str(), t, 0), 0);
  struct stat despues{};
  ASSERT_EQ(::stat(libro.c_str(), &despues), 0);
  ASSERT_EQ(despues.st_ino, antes.st_ino);
  ASSERT_EQ(despues.st_size, antes.st_size);
  ASSERT_EQ(despues.st_mtim.tv_sec, antes.st_mtim.tv_sec);
  ASSERT_EQ(despues.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
}

TEST_F(Fuera, UnaEdicionQueConservaTamanoYFechaSeLeeOSeGuardaAlLado) {
  registro::fila_guardar("caja", "Datos", {{"nota", "nota 537"}});
  const std::string otro = casa / "otro.xlsx";

  // Nothing unsaved: the edit is read before the next change.
  auto [bytes, nota] = misma_talla(man(), registro::ESTADOS["caja"], libro(), "otra ", otro);
  ASSERT_NE(nota, "") << "no salió ninguna versión del mismo tamaño";
  editar_en_su_sitio(libro(), bytes);
  json s = registro::fila_guardar("caja", "Datos", {{"nota", "del programa"}});
  ASSERT_EQ(s["hojas"]["Datos"].size(), 2u);
  EXPECT_EQ(s["hojas"]["Datos"][0]["nota"], nota);

  // A blocked save: the edit is kept beside before the state replaces it.
  std::string candado = casa / "Plantillas/caja/.~lock.datos.xlsx#";
  prueba::escribir(candado, "x");
  registro::fila_guardar("caja", "Datos", {{"nota", "esperando"}});
  fs::remove(candado);
  json en_disco = registro::ESTADOS["caja"];
  en_disco["hojas"]["Datos"].erase(en_disco["hojas"]["Datos"].size() - 1);  // "esperando" never got there
  auto [suyos, suya] = misma_talla(man(), en_disco, libro(), "suya ", otro);
  ASSERT_NE(suya, "");
  editar_en_su_sitio(libro(), suyos);
  json g = registro::guardar_ahora("caja");
  EXPECT_EQ(g["ok"], true);
  EXPECT_NE(g["msg"].get<std::string>().find("cambiada fuera del programa quedó en"), std::string::npos) << g;
  std::set<std::string> hay = notas_en_la_carpeta();
  EXPECT_TRUE(hay.count("esperando"));
  EXPECT_TRUE(hay.count(suya));
  EXPECT_EQ(registro::estado("caja")["hojas"]["Datos"].back()["nota"], "esperando");
}

TEST_F(Fuera, ElMensajeDelEscritorSeConservaYSeSumaAlDeLaCopia) {
  const std::string recorte = "Guardado, pero recorté la nota de la fila 1: pasaba del límite de Excel.";
  registro::_fijar_escritor([&](const json& m, const json& e, const std::string& ruta, libro::Sitio* sitio) {
    auto r = libro::escribir(m, e, ruta, sitio);
    if (r.first) r.second = recorte;
    return r;
  });
  json s = registro::fila_guardar("caja", "Datos", {{"nota", "larga"}});
  EXPECT_EQ(s["guardado"], json({{"ok", true}, {"msg", recorte}}));

  // A version kept beside as well: both are said.
  std::string candado = casa / "Plantillas/caja/.~lock.datos.xlsx#";
  prueba::escribir(candado, "x");
  registro::fila_guardar("caja", "Datos", {{"nota", "en memoria"}});
  fs::remove(candado);
  std::string otro = casa / "otro.xlsx";
  ASSERT_TRUE(libro::escribir(man(), {{"hojas", {{"Datos", {{{"id", 9}, {"nota", "de fuera"}}}}}}}, otro).first);
  fs::rename(otro, libro());
  json g = registro::guardar_ahora("caja");
  EXPECT_EQ(g["ok"], true);
  const std::string m = g["msg"];
  EXPECT_EQ(m.rfind(recorte + " Además, la versión del Excel cambiada fuera del programa quedó en ", 0), 0u) << m;

  // The writer's plain "guardado" with a version kept: as before.
  registro::_fijar_escritor(nullptr);
  prueba::escribir(candado, "x");
  registro::fila_guardar("caja", "Datos", {{"nota", "otra vez"}});
  fs::remove(candado);
  ASSERT_TRUE(libro::escribir(man(), {{"hojas", {{"Datos", {{{"id", 9}, {"nota", "de fuera 2"}}}}}}}, otro).first);
  fs::rename(otro, libro());
  g = registro::guardar_ahora("caja");
  EXPECT_EQ(g["msg"].get<std::string>().rfind("Guardado; la versión del Excel cambiada fuera del programa quedó en ", 0), 0u)
      << g;
}

}  // namespace
