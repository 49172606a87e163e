// The reach check that every call of the window's pages goes through: who the
// calling document is (its path and every template folder resolved, under the
// registry lock) and the rule itself, with 10 and 100 installed templates.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "puente/alcance.h"
#include "puente/llamadas.h"
#include "comun/archivo.h"
#include "comun/rutas.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace {

// A home folder with `n` templates; the address of the last one's view.
std::string montar(int n) {
  std::random_device azar;
  std::string casa;
  do casa = comun::carpeta_temporal() + "/bench-alcance-" + std::to_string(azar());
  while (!std::filesystem::create_directory(comun::ruta_fs(casa)));
  for (int i = 0; i < n; ++i) {
    std::string dir = casa + "/Plantillas/plantilla-" + std::to_string(i);
    std::filesystem::create_directories(comun::ruta_fs(dir));
    std::ofstream(comun::ruta_fs(dir + "/plantilla.json")) << R"({"hojas": []})";
    std::ofstream(comun::ruta_fs(dir + "/vista.html")) << "<p>";
  }
  registro::fijar_base(casa);
  registro::Candado c(registro::cerrojo());
  registro::escanear();
  return comun::uri_de_archivo(casa + "/Plantillas/plantilla-" + std::to_string(n - 1) + "/vista.html") +
         "#tema=oscuro&piel=oscuro";
}

void quien_llama(benchmark::State& s) {
  std::string uri = montar(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(app::llamador_de(uri));
}
BENCHMARK(quien_llama)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void regla(benchmark::State& s) {
  app::Llamador q{false, {"caja"}};
  json llamada = {"fila_guardar", "caja", "Mov", {{"concepto", "venta"}}};
  for (auto _ : s) benchmark::DoNotOptimize(app::permitida(q, llamada));
}
BENCHMARK(regla);

}  // namespace

BENCHMARK_MAIN();
