// Dropping a package: decoding its Base64 in memory, and installing a package
// with one large entry, which is copied to its file as a stream. Peak memory is
// reported as the counter pico_MB (the process's high-water mark).
// Installing an update with 20,000 entries over a template in use: how long
// the registry lock was held at a stretch while it ran (cerrojo_max_ms, the
// longest wait of a thread that takes the lock every few milliseconds, as the
// page calls do) besides the install's own time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "instalador/base64.h"
#include "instalador/instalar.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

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

// A package whose view entry holds `range(0)` MB, mostly zeros (about 200:1,
// within the compression-ratio bound): a megabyte on disk, so memory held for
// the entry would show at once in the high-water mark.
void BM_InstalarEntradaGrande(benchmark::State& st) {
  char plantilla[] = "/tmp/bench-instalar-XXXXXX";
  std::string casa = mkdtemp(plantilla);
  registro::fijar_base(casa);
  std::string zip_ruta = casa + "/p.zip";
  {
    // A sparse file of zeros with a few random bytes in each MiB, read by
    // libzip in pieces, so building the package does not raise the
    // high-water mark itself.
    std::string relleno = casa + "/relleno";
    {
      std::ofstream f(relleno, std::ios::binary);
      std::string bloque = aleatorio(4096);
      for (long long m = 0; m < st.range(0); ++m) {
        f.seekp(m << 20);
        f.write(bloque.data(), static_cast<std::streamsize>(bloque.size()));
      }
    }
    if (truncate(relleno.c_str(), st.range(0) << 20) != 0) st.SkipWithError("truncate");
    int err;
    zip_t* z = zip_open(zip_ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::string man = R"({"id":"grande","hojas":[]})";
    zip_file_add(z, "grande/plantilla.json", zip_source_buffer(z, man.data(), man.size(), 0), 0);
    zip_file_add(z, "grande/vista.bin", zip_source_file(z, relleno.c_str(), 0, 0), 0);
    zip_close(z);
    std::filesystem::remove(relleno);
  }
  double antes = pico_mb();
  for (auto _ : st) {
    json r = instalador::instalar(zip_ruta);
    if (r["ok"] != true) st.SkipWithError(r.dump().c_str());
  }
  st.counters["pico_MB"] = pico_mb();
  st.counters["pico_antes_MB"] = antes;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * (st.range(0) << 20)));
  registro::fijar_base("");
  std::filesystem::remove_all(casa);
}
BENCHMARK(BM_InstalarEntradaGrande)->Arg(256)->Unit(benchmark::kMillisecond);

// An update of a template whose state is loaded, with `range(0)` small
// entries, while another thread takes the registry lock every 2 ms.
void BM_InstalarMuchasEntradas(benchmark::State& st) {
  char plantilla[] = "/tmp/bench-instalar-XXXXXX";
  std::string casa = mkdtemp(plantilla);
  registro::fijar_base(casa);
  const std::string man =
      R"({"id":"caja","nombre":"Caja","hojas":[{"nombre":"Datos","cols":[{"k":"id","tipo":"entero"},{"k":"nota"}]}]})";
  std::filesystem::create_directories(casa + "/Plantillas/caja");
  std::ofstream(casa + "/Plantillas/caja/plantilla.json") << man;
  std::string zip_ruta = casa + "/p.zip";
  {
    int err;
    zip_t* z = zip_open(zip_ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(z, "caja/plantilla.json", zip_source_buffer(z, man.data(), man.size(), 0), 0);
    static std::vector<std::string> cuerpos;
    cuerpos.clear();
    cuerpos.reserve(static_cast<size_t>(st.range(0)));
    for (long long i = 0; i < st.range(0); ++i) {
      cuerpos.push_back("parte " + std::to_string(i) + " " + aleatorio(48));
      zip_file_add(z, ("caja/img/" + std::to_string(i % 100) + "/" + std::to_string(i) + ".txt").c_str(),
                   zip_source_buffer(z, cuerpos.back().data(), cuerpos.back().size(), 0), 0);
    }
    zip_close(z);
  }
  registro::escanear();
  double espera_max = 0, total = 0;
  for (auto _ : st) {
    st.PauseTiming();
    registro::fila_guardar("caja", "Datos", json{{"id", 1}, {"nota", "en uso"}});  // loaded, as in a shown view
    std::atomic<bool> fin{false};
    std::thread sonda([&] {
      while (!fin) {
        auto t0 = std::chrono::steady_clock::now();
        registro::cerrojo().lock();
        auto t1 = std::chrono::steady_clock::now();
        registro::cerrojo().unlock();
        espera_max = std::max(espera_max, std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    st.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    json r = instalador::instalar(zip_ruta);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    st.PauseTiming();
    fin = true;
    sonda.join();
    if (r["ok"] != true) st.SkipWithError(r.dump().c_str());
    st.ResumeTiming();
  }
  st.counters["cerrojo_max_ms"] = espera_max;
  st.counters["instalacion_s"] = total / static_cast<double>(st.iterations());
  registro::fijar_base("");
  std::filesystem::remove_all(casa);
}
BENCHMARK(BM_InstalarMuchasEntradas)->Arg(20000)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
