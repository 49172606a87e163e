// fila_guardar (change, whole workbook write with its Panel, snapshot),
// estado (snapshot) and the first estado (the workbook read, as a fresh
// program does) on a template of 10,000 rows, in a home folder under the
// system's temporary folder. Built for Linux and for Windows (run under wine).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "comun/archivo.h"
#include "comun/rutas.h"
#include "registro/catalogo.h"
#include "registro/datos.h"

namespace {

// The panel's ranges run from row 4 to row 20000, 19,997 rows, so the 10,000 rows of Mov fit in
// them with room to spare.
const char* MANIFIESTO = R"J({
  "nombre": "Caja", "color": ["#115E59", "#2DD4BF"],
  "hojas": [{"nombre": "Mov", "cols": [
    {"k": "id", "tipo": "entero"}, {"k": "fecha"}, {"k": "concepto"}, {"k": "metodo"},
    {"k": "ingreso", "tipo": "bs"}, {"k": "egreso", "tipo": "bs"}]}],
  "config": [["tasa_bcv", "36.5"], ["fecha_panel", ""]],
  "panel": {
    "celdas": [["Tasa", "tasa_bcv", 4, 1, "num"]],
    "kpis": [["Ingresos", "=SUM(Mov!E4:E20000)", "bs", "total"], ["Egresos", "=SUM(Mov!F4:F20000)", "bs", "total"],
             ["Saldo", "=SUM(Mov!E4:E20000)-SUM(Mov!F4:F20000)", "bs", "neto"], ["Filas", "=COUNTA(Mov!A4:A20000)", "entero", ""],
             ["Mayor", "=MAX(Mov!E4:E20000)", "bs", ""], ["Menor", "=MIN(Mov!E4:E20000)", "bs", ""]],
    "bloques": [
      {"col": 1, "fila": 16, "titulo": "SEMANA", "generar": "semana7",
       "formula": "=SUMIFS(Mov!E4:E20000,Mov!B4:B20000,{fecha})", "grafico": {"tipo": "barras", "titulo": "Semana", "ancla": "D16"}},
      {"col": 1, "fila": 26, "titulo": "METODO", "filas": [["Efectivo", "=SUMIFS(Mov!E4:E20000,Mov!D4:D20000,\"efectivo\")"], ["Zelle", "=SUMIFS(Mov!E4:E20000,Mov!D4:D20000,\"zelle\")"]],
       "grafico": {"tipo": "dona", "titulo": "Metodos", "ancla": "K16"}}]}
})J";

// Owns the folder the benchmarks work in: the constructor writes the manifest, has the registry
// scan it and saves the filled workbook; the destructor deletes the folder.
struct Montaje {
  std::string casa;
  Montaje() {
    std::random_device azar;
    // create_directory returns false when the folder already exists, so a repeated number draws
    // another; other failures throw and end the loop.
    do casa = comun::carpeta_temporal() + "/bench-datos-" + std::to_string(azar());
    while (!std::filesystem::create_directory(comun::ruta_fs(casa)));
    std::filesystem::create_directories(comun::ruta_fs(casa + "/Plantillas/caja"));
    // The temporary stream closes at the end of this statement, so the manifest is complete on
    // disk before escanear looks for it.
    std::ofstream(comun::ruta_fs(casa + "/Plantillas/caja/plantilla.json")) << MANIFIESTO;
    registro::fijar_base(casa);
    registro::escanear();
    // A reference, not a copy: guardar takes only the id, so the rows must be put into the stored
    // state itself.
    json& st = registro::cargar("caja");
    json filas = json::array();
    // The remainder keeps the day to one digit, as the fixed "0" before it needs. Row 5000 gets
    // 2025-01-06, zelle, ingreso 6250 and egreso 1.0.
    for (int i = 1; i <= 10000; ++i)
      filas.push_back({{"id", i}, {"fecha", "2025-01-0" + std::to_string(1 + i % 9)}, {"concepto", "Venta " + std::to_string(i)},
                       {"metodo", i % 2 ? "efectivo" : "zelle"}, {"ingreso", i * 1.25}, {"egreso", i % 7 * 0.5}});
    st["hojas"]["Mov"] = filas;
    registro::guardar("caja");
  }
  ~Montaje() { std::filesystem::remove_all(comun::ruta_fs(casa)); }
};

// Built on the first call and shared by the benchmarks, then destroyed at normal program exit.
Montaje& montaje() {
  static Montaje m;
  return m;
}

void BM_fila_guardar_10000(benchmark::State& s) {
  // Called before the loop, so building the workbook stays out of the timing.
  montaje();
  int n = 0;
  for (auto _ : s) {
    // The counter gives each call of a run a different text, so the row really changes every time.
    json r = registro::fila_guardar("caja", "Mov", {{"id", 5000}, {"concepto", "Cambio " + std::to_string(++n)}});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_fila_guardar_10000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_estado_10000(benchmark::State& s) {
  montaje();
  for (auto _ : s) {
    json r = registro::estado("caja");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_estado_10000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The loaded state dropped before each call: estado reads the workbook again.
void BM_primer_estado_10000(benchmark::State& s) {
  montaje();
  for (auto _ : s) {
    // Inside the timed loop, so dropping the state counts in the figure too.
    registro::ESTADOS.erase("caja");
    json r = registro::estado("caja");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_primer_estado_10000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
