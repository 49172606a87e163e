// Speed of writing and reading a whole workbook: one sheet of six columns (two
// bs, one entero, three texto) with Config and a Panel of six KPIs, a
// "semana7" block and two charts, at 10,000 and 100,000 rows. Peak memory is
// reported as the process's high-water mark (VmHWM) after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "libro/libro.h"

namespace {

json manifiesto() {
  return json::parse(R"J({
    "id": "banco", "nombre": "Banco",
    "hojas": [{"nombre": "Movimientos", "cols": [
      {"k": "fecha"}, {"k": "monto", "tipo": "bs"}, {"k": "usd", "tipo": "bs"},
      {"k": "cant", "tipo": "entero"}, {"k": "cliente", "tipo": "texto"}, {"k": "nota", "tipo": "texto"}],
      "ordenar": ["fecha"]}],
    "config": [["tasa_bcv", "36.50"], ["fecha_panel", "2025-01-07"]],
    "panel": {
      "celdas": [["Tasa", "tasa_bcv", 4, 1, "bs"]],
      "kpis": [["Total", "=SUM(Movimientos!B4:B200000)", "bs", "a"], ["USD", "=SUM(Movimientos!C4:C200000)", "bs", "b"],
               ["Filas", "=COUNTA(Movimientos!A4:A200000)", "entero", "c"], ["Max", "=MAX(Movimientos!B4:B200000)", "bs", "d"],
               ["Min", "=MIN(Movimientos!B4:B200000)", "bs", "e"], ["Cant", "=SUM(Movimientos!D4:D200000)", "entero", "f"]],
      "bloques": [
        {"col": 1, "fila": 16, "titulo": "Semana", "generar": "semana7",
         "formula": "=SUMIFS(Movimientos!B:B,Movimientos!A:A,{fecha})",
         "grafico": {"tipo": "columnas", "titulo": "Semana", "ancla": "D16"}},
        {"col": 11, "fila": 16, "titulo": "Reparto", "filas": [["a", "=1"], ["b", "=2"], ["c", "=3"]],
         "grafico": {"tipo": "dona", "titulo": "Reparto", "ancla": "K26"}}]}
  })J");
}

json estado(long n) {
  json filas = json::array();
  for (long i = 0; i < n; ++i) {
    char fecha[16];
    std::snprintf(fecha, sizeof fecha, "2025-%02ld-%02ld", 1 + i % 12, 1 + i % 28);
    filas.push_back({{"fecha", fecha}, {"monto", 1000.25 + static_cast<double>(i)}, {"usd", 27.5 + static_cast<double>(i % 100)},
                     {"cant", i % 50}, {"cliente", "Cliente " + std::to_string(i % 997)},
                     {"nota", "Pago de la factura " + std::to_string(i)}});
  }
  return {{"config", {{"tasa_bcv", "36.50"}, {"fecha_panel", "2025-01-07"}}}, {"hojas", {{"Movimientos", filas}}}};
}

std::string ruta(long n) {
  return (std::filesystem::temp_directory_path() / ("cx_bench_libro_" + std::to_string(n) + ".xlsx")).string();
}

// A line of /proc/self/status in kB ("VmHWM:" peak, "VmRSS:" now).
long memoria_kb(const std::string& campo) {
  std::ifstream f("/proc/self/status");
  std::string l;
  while (std::getline(f, l))
    if (l.rfind(campo, 0) == 0) return std::stol(l.substr(campo.size()));
  return 0;
}

// Starts a new high-water mark at the present resident size.
void reiniciar_pico() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_escribir(benchmark::State& st) {
  const json man = manifiesto();
  const json e = estado(st.range(0));
  const std::string r = ruta(st.range(0));
  // Memory: the resident size with the state built, and the peak while writing.
  reiniciar_pico();
  const long base = memoria_kb("VmRSS:");
  for (auto _ : st) {
    auto res = libro::escribir(man, e, r);
    if (!res.first) st.SkipWithError(res.second.c_str());
  }
  st.counters["estado_MB"] = static_cast<double>(base) / 1024.0;
  st.counters["pico_MB"] = static_cast<double>(memoria_kb("VmHWM:")) / 1024.0;
  st.counters["pico_sobre_estado_MB"] = static_cast<double>(memoria_kb("VmHWM:") - base) / 1024.0;
  st.counters["archivo_MB"] = static_cast<double>(std::filesystem::file_size(r)) / 1e6;
}

void BM_leer(benchmark::State& st) {
  const json man = manifiesto();
  const std::string r = ruta(st.range(0));
  if (!libro::escribir(man, estado(st.range(0)), r).first) st.SkipWithError("no se pudo escribir");
  reiniciar_pico();
  const long base = memoria_kb("VmRSS:");
  for (auto _ : st) {
    json e = libro::leer(man, r);
    benchmark::DoNotOptimize(e);
  }
  st.counters["pico_sobre_base_MB"] = static_cast<double>(memoria_kb("VmHWM:") - base) / 1024.0;
}

// Five repetitions of a few runs each; the median is the figure to read.
BENCHMARK(BM_escribir)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_leer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
