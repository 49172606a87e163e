// The program's side of a 10,000-row sheet, through the real `cuadrix --puente`
// process driven over its pipes, one call per line. A home folder of its own
// (a copy of the built program and web/, the example arqueo-caja) whose
// workbook holds 10,000 rows written by the program's own store. Each figure
// is the time from writing the call's line to reading the whole reply line:
//   BM_arranque_y_primer_estado  a fresh process, the line written at once:
//                                start-up, scan and reading the workbook
//   BM_primer_estado             a fresh process that has answered ["hoy"]:
//                                the first estado reads the workbook
//   BM_estado                    later estado calls of one process
//   BM_fila_guardar              a changed row: whole workbook written again
// Run: bench/registro/bench_puente. CUADRIX_PUENTE_PROGRAMA=<path> measures
// another build of the program; CUADRIX_PUENTE_RESPUESTAS=<folder> keeps the
// replies to a few calls on each example and on the large sheet there instead
// of measuring, to compare two builds byte for byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hijo_prueba.h"
#include "registro/catalogo.h"
#include "registro/datos.h"

namespace fs = std::filesystem;

namespace {

const char* const METODOS[] = {"Efectivo", "Pago móvil", "Punto de venta", "Zelle"};

// The home folder, laid out as the program finds it beside its executable.
struct Casa {
  std::string dir;
  Casa() {
    char plantilla[] = "/tmp/bench-puente-XXXXXX";
    dir = mkdtemp(plantilla);
    const char* otro = std::getenv("CUADRIX_PUENTE_PROGRAMA");
    fs::copy_file(otro ? otro : std::string(CX_BUILD) + "/cuadrix", dir + "/cuadrix");
    fs::create_directories(dir + "/Plantillas");
    fs::copy(std::string(CX_FUENTE) + "/web", dir + "/web", fs::copy_options::recursive);
    for (const char* id : {"arqueo-caja", "cuentas-por-cobrar", "inventario"})
      fs::copy(std::string(CX_FUENTE) + "/plantillas/" + id, dir + "/Plantillas/" + id, fs::copy_options::recursive);
    // arqueo-caja's workbook holds 10,000 rows, written by the store as any
    // change would write it; a copy of the template keeps its sample rows.
    fs::copy(std::string(CX_FUENTE) + "/plantillas/arqueo-caja", dir + "/Plantillas/muestra",
             fs::copy_options::recursive);
    std::string man = dir + "/Plantillas/muestra/plantilla.json";
    std::ifstream f(man);
    std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    t.replace(t.find("\"arqueo-caja\""), 13, "\"muestra\"");
    std::ofstream(man) << t;
    registro::fijar_base(dir);
    registro::escanear();
    json& st = registro::cargar("arqueo-caja");
    json filas = json::array();
    for (int i = 1; i <= 10000; ++i) {
      char fecha[16];
      std::snprintf(fecha, sizeof fecha, "2026-%02d-%02d", 1 + i % 12, 1 + i % 28);
      bool entrada = i % 5 != 0;
      filas.push_back({{"id", i}, {"fecha", fecha}, {"tipo", entrada ? "Entrada" : "Salida"},
                       {"metodo", METODOS[i % 4]}, {"concepto", "Venta del mostrador n.º " + std::to_string(i)},
                       {"monto_bs", i % 3 ? (i * 37) % 9000 + 0.25 * (i % 4) : 0.0},
                       {"monto_usd", i % 3 ? 0.0 : (i % 90) + 0.5}});
    }
    st["hojas"]["Movimientos"] = std::move(filas);
    if (!registro::guardar("arqueo-caja")) throw std::runtime_error("no pude escribir el libro grande");
    registro::ESTADOS.clear();
  }
  ~Casa() { fs::remove_all(dir); }
  std::vector<std::string> entorno() const {
    return {"PATH=/usr/bin:/bin",
            "HOME=" + dir + "/casa",
            "XDG_DATA_HOME=" + dir + "/xdg/datos",
            "XDG_DATA_DIRS=" + dir + "/xdg/vacio",
            "XDG_CONFIG_HOME=" + dir + "/xdg/config",
            "XDG_CONFIG_DIRS=" + dir + "/xdg/vacio",
            "XDG_RUNTIME_DIR=" + dir + "/xdg/run",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
            "NO_AT_BRIDGE=1",
            "GIO_USE_VFS=local",
            "CUADRIX_TASA_URL=https://127.0.0.1:9"};
  }
};

Casa& casa() {
  static Casa c;
  return c;
}

// One `cuadrix --puente` process on pipes.
struct Puente {
  pid_t pid = -1;
  int entrada = -1, salida = -1;
  std::string resto;

  Puente() {
    const Casa& c = casa();
    pid = prueba::lanzar_con_tubos({c.dir + "/cuadrix", "--puente"}, c.entorno(), c.dir + "/puente-errores.txt", true,
                                   entrada, salida);
    if (pid < 0) throw std::runtime_error("pipe");
  }

  // Writes one call's line and reads its whole reply line.
  std::string llamar(const std::string& linea) {
    std::string l = linea + "\n";
    for (size_t hecho = 0; hecho < l.size();) {
      ssize_t n = write(entrada, l.data() + hecho, l.size() - hecho);
      if (n <= 0) throw std::runtime_error("el puente no recibe");
      hecho += static_cast<size_t>(n);
    }
    char buf[1 << 16];
    for (size_t mirado = 0;;) {
      size_t fin = resto.find('\n', mirado);
      if (fin != std::string::npos) {
        std::string r = resto.substr(0, fin);
        resto.erase(0, fin + 1);
        return r;
      }
      mirado = resto.size();
      ssize_t n = read(salida, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("el puente terminó sin responder");
      resto.append(buf, static_cast<size_t>(n));
    }
  }

  ~Puente() {
    if (entrada >= 0) close(entrada);  // the end of input closes the bridge
    int st;
    if (pid > 0) waitpid(pid, &st, 0);
    if (salida >= 0) close(salida);
  }
};

double medir(Puente& p, const std::string& linea, std::string* respuesta = nullptr) {
  auto t0 = std::chrono::steady_clock::now();
  std::string r = p.llamar(linea);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.rfind("{\"r\":", 0) != 0) throw std::runtime_error("respuesta inesperada: " + r.substr(0, 200));
  if (respuesta) *respuesta = std::move(r);
  return s;
}

const std::string ESTADO = R"(["estado","arqueo-caja"])";

void BM_arranque_y_primer_estado(benchmark::State& s) {
  casa();
  for (auto _ : s) {
    auto t0 = std::chrono::steady_clock::now();
    Puente p;
    std::string r = p.llamar(ESTADO);
    s.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    s.PauseTiming();
    if (r.rfind("{\"r\":", 0) != 0) s.SkipWithError("respuesta inesperada");
    s.ResumeTiming();
  }
}
BENCHMARK(BM_arranque_y_primer_estado)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Repetitions(5)->ReportAggregatesOnly(true);

void BM_primer_estado(benchmark::State& s) {
  casa();
  for (auto _ : s) {
    Puente p;
    p.llamar(R"(["hoy"])");
    s.SetIterationTime(medir(p, ESTADO));
  }
}
BENCHMARK(BM_primer_estado)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_estado(benchmark::State& s) {
  casa();
  // One process per repetition: a second one on the same home folder would be refused.
  Puente p;
  std::string r;
  medir(p, ESTADO, &r);
  for (auto _ : s) s.SetIterationTime(medir(p, ESTADO));
  s.counters["bytes"] = static_cast<double>(r.size());
}
BENCHMARK(BM_estado)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_fila_guardar(benchmark::State& s) {
  casa();
  Puente p;
  p.llamar(ESTADO);
  static int n = 0;
  for (auto _ : s) {
    std::string linea = R"(["fila_guardar","arqueo-caja","Movimientos",{"id":5000,"concepto":"Cambio )" +
                        std::to_string(++n) + "\"}]";
    s.SetIterationTime(medir(p, linea));
  }
}
BENCHMARK(BM_fila_guardar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The replies of every example and of the large sheet, kept for comparing two
// builds: one file per call. The home folder's path is replaced by a fixed
// word so that two runs compare equal.
void guardar_respuestas(const std::string& carpeta) {
  fs::create_directories(carpeta);
  const Casa& c = casa();
  Puente p;
  std::vector<std::string> llamadas = {
      R"(["estado","muestra"])", R"(["estado","cuentas-por-cobrar"])", R"(["estado","inventario"])",
      R"(["estado","arqueo-caja"])", R"(["estado","arqueo-caja"])",
      R"(["fila_guardar","arqueo-caja","Movimientos",{"id":42,"concepto":"Otro \u00f1 \"texto\"","monto_bs":0.1}])",
      R"(["fila_guardar","muestra","Movimientos",{"concepto":"Nueva","monto_bs":1e300,"monto_usd":-0.0}])",
      R"(["guardar_config","inventario","tasa_bcv",36.5])", R"(["estado","inventario"])"};
  for (size_t i = 0; i < llamadas.size(); ++i) {
    std::string r = p.llamar(llamadas[i]);
    for (size_t k; (k = r.find(c.dir)) != std::string::npos;) r.replace(k, c.dir.size(), "CASA");
    std::ofstream(carpeta + "/" + std::to_string(i) + ".json") << llamadas[i] << "\n" << r << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* d = std::getenv("CUADRIX_PUENTE_RESPUESTAS")) {
    guardar_respuestas(d);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
