// Dropping a package: decoding its Base64 in memory, and installing a package
// with one large entry, which is copied to its file as a stream. Peak memory is
// reported as the counter pico_MB (the process's high-water mark).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "instalador/base64.h"
#include "instalador/instalar.h"
#include "registro/catalogo.h"

namespace {

std::string aleatorio(size_t n) {
  std::mt19937_64 g(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

std::string a_base64(const std::string& b) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    unsigned v = (unsigned char)b[i] << 16 | (unsigned char)b[i + 1] << 8 | (unsigned char)b[i + 2];
    r += A[v >> 18];
    r += A[(v >> 12) & 63];
    r += A[(v >> 6) & 63];
    r += A[v & 63];
    if (r.size() % 77 == 76) r += '\n';
  }
  if (b.size() - i == 1) {
    unsigned v = (unsigned char)b[i] << 16;
    r += A[v >> 18];
    r += A[(v >> 12) & 63];
    r += "==";
  } else if (b.size() - i == 2) {
    unsigned v = (unsigned char)b[i] << 16 | (unsigned char)b[i + 1] << 8;
    r += A[v >> 18];
    r += A[(v >> 12) & 63];
    r += A[(v >> 6) & 63];
    r += '=';
  }
  return r;
}

double pico_mb() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void BM_Base64(benchmark::State& st) {
  std::string b64 = a_base64(aleatorio(static_cast<size_t>(st.range(0)) << 20));
  std::string error;
  for (auto _ : st) benchmark::DoNotOptimize(instalador::decodificar_base64(b64, error));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * b64.size()));
}
BENCHMARK(BM_Base64)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// A package whose workbook entry holds `range(0)` MB of zeros: a few kB on disk,
// so memory held for the entry would show at once in the high-water mark.
void BM_InstalarEntradaGrande(benchmark::State& st) {
  char plantilla[] = "/tmp/bench-instalar-XXXXXX";
  std::string casa = mkdtemp(plantilla);
  registro::fijar_base(casa);
  std::string zip_ruta = casa + "/p.zip";
  {
    int err;
    zip_t* z = zip_open(zip_ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::string man = R"({"id":"grande","hojas":[]})";
    // A sparse file of zeros, read by libzip in pieces, so building the package
    // does not raise the high-water mark itself.
    std::string ceros = casa + "/ceros";
    if (truncate((std::ofstream(ceros), ceros.c_str()), st.range(0) << 20) != 0) st.SkipWithError("truncate");
    zip_file_add(z, "grande/plantilla.json", zip_source_buffer(z, man.data(), man.size(), 0), 0);
    zip_file_add(z, "grande/vista.bin", zip_source_file(z, ceros.c_str(), 0, 0), 0);
    zip_close(z);
    std::filesystem::remove(ceros);
  }
  double antes = pico_mb();
  for (auto _ : st) benchmark::DoNotOptimize(instalador::instalar(zip_ruta));
  st.counters["pico_MB"] = pico_mb();
  st.counters["pico_antes_MB"] = antes;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * (st.range(0) << 20)));
  registro::fijar_base("");
  std::filesystem::remove_all(casa);
}
BENCHMARK(BM_InstalarEntradaGrande)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
