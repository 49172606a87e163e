// A save blocked by the spreadsheet program finishes by itself once the
// workbook is released: the retry thread writes it and tells whoever listens.
// LibreOffice's lock file beside the workbook blocks on every system; on
// Windows, the workbook held open without sharing (as Excel holds it) too.
#include "registro/reintento.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "base_prueba.h"
#include "libro/libro.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

#ifdef _WIN32
#include <windows.h>

#include "comun/windows/ancho.h"
#endif

namespace fs = std::filesystem;

namespace {

const char* MANIFIESTO = R"({"id": "caja", "nombre": "Caja", "hojas": [{"nombre": "Datos",
  "cols": [{"k": "id", "tipo": "entero"}, {"k": "nota", "tipo": "texto"}]}]})";

// What the retry thread said, and a way to wait for a successful save.
struct Avisos {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, json>> dados;
  void operator()(const std::string& id, const json& guardado) {
    std::lock_guard<std::mutex> l(m);
    dados.emplace_back(id, guardado);
    cv.notify_all();
  }
  bool esperar_guardado(std::chrono::seconds plazo) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, plazo, [&] { return !dados.empty() && dados.back().second["ok"] == true; });
  }
};

// A way the workbook is held: takes it and gives back how to release it.
using Tomar = std::function<std::function<void()>(const std::string& libro)>;

class Reintento : public ConBase, public ::testing::WithParamInterface<std::pair<const char*, Tomar>> {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    plantilla("caja", MANIFIESTO);
    registro::escanear();
  }
  void TearDown() override {
    registro::detener_reintentos();
    ConBase::TearDown();
  }
  std::string libro() { return casa / "Plantillas/caja/datos.xlsx"; }
  json notas() {
    json r = json::array();
    const json leido = libro::leer(json::parse(MANIFIESTO), libro());
    for (const auto& f : leido["hojas"]["Datos"]) r.push_back(f["nota"]);
    return r;
  }
};

TEST_P(Reintento, ElGuardadoBloqueadoTerminaSoloAlSoltarElLibro) {
  registro::estado("caja");
  std::function<void()> soltar = GetParam().second(libro());
  json s = registro::fila_guardar("caja", "Datos", {{"nota", "uno"}});
  EXPECT_EQ(s["guardado"].dump(), R"({"ok":false,"msg":"El Excel esta abierto. Cierralo y vuelvo a guardar solo."})");
  ASSERT_EQ(registro::pendientes(), std::vector<std::string>{"caja"});

  Avisos avisos;
  registro::iniciar_reintentos(std::ref(avisos));
  soltar();
  ASSERT_TRUE(avisos.esperar_guardado(std::chrono::seconds(120))) << "el guardado no terminó solo";
  registro::detener_reintentos();
  EXPECT_EQ(avisos.dados.back().first, "caja");
  EXPECT_EQ(avisos.dados.back().second["msg"], "guardado");
  EXPECT_EQ(notas(), json::array({"uno"}));
  EXPECT_TRUE(registro::pendientes().empty());
}

Tomar con_candado = [](const std::string& libro) -> std::function<void()> {
  fs::path p = prueba::ruta_u8(libro);
  std::string candado = prueba::texto_u8(p.parent_path() / prueba::ruta_u8(".~lock." + prueba::texto_u8(p.filename()) + "#"));
  prueba::escribir(candado, ",otra,persona;");
  return [candado] { fs::remove(prueba::ruta_u8(candado)); };
};

#ifdef _WIN32
Tomar abierto_sin_compartir = [](const std::string& libro) -> std::function<void()> {
  HANDLE h = ::CreateFileW(comun::ancho_ruta(libro).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "no pude abrir el libro sin compartir";
  return [h] { ::CloseHandle(h); };
};
#endif

INSTANTIATE_TEST_SUITE_P(Bloqueos, Reintento,
                         ::testing::Values(std::make_pair("candado", con_candado)
#ifdef _WIN32
                                               ,
                                           std::make_pair("abierto_sin_compartir", abierto_sin_compartir)
#endif
                                               ),
                         [](const auto& i) { return std::string(i.param.first); });

}  // namespace
