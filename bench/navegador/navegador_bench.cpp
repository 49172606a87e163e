// The GTK window against the browser window (--navegador, Debian's Chromium),
// each run as the real program's window in a process of its own on a home
// folder of its own (run it under Xvfb: xvfb-run -a bench/navegador/bench_navegador).
// Each round is a fresh process; every figure is the median of the rounds:
//   pintura    process start to the first frame painted with the launcher's
//              cards, taken in the page (a frame after the cards are drawn,
//              against the wall clock the parent read before starting it)
//   guardar    a fila_guardar on a sheet of 10,000 rows, from the page's call
//              to its resolved promise (the median of several saves per round)
//   memoria    the program's peak resident memory (VmHWM); for the browser,
//              apart, what its processes take (the sum of their proportional
//              set sizes, Pss, at the end of the round, and of their VmHWM)
// Chromium runs as the program starts it, through a `chromium` first on PATH
// that adds what root under Xvfb needs (--no-sandbox, no GPU).
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/arranque.h"
#include "carpeta_prueba.h"
#include "comun/json.h"
#include "libro/libro.h"
#include "plataforma/navegador/frente_navegador.h"
#include "plataforma/plataforma.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace {

constexpr int RONDAS = 5;
constexpr int GUARDADOS = 7;
constexpr int FILAS = 10000;

double ahora_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double mediana(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A "Nombre:   123 kB" line of a /proc file, in kB; -1 when missing.
long campo_kb(const std::string& archivo, const std::string& nombre) {
  std::ifstream f(archivo);
  for (std::string l; std::getline(f, l);)
    if (l.rfind(nombre + ":", 0) == 0) return std::atol(l.c_str() + nombre.size() + 1);
  return -1;
}

// Every process below `raiz`.
std::vector<pid_t> descendientes(pid_t raiz) {
  std::map<pid_t, pid_t> padre;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream f("/proc/" + std::string(e->d_name) + "/stat");
      std::string s;
      std::getline(f, s);
      auto c = s.rfind(')');
      if (c == std::string::npos) continue;
      std::istringstream r(s.substr(c + 2));
      char estado;
      pid_t pp;
      r >> estado >> pp;
      padre[pid] = pp;
    }
    closedir(d);
  }
  std::vector<pid_t> r;
  for (auto [pid, pp] : padre) {
    for (pid_t p = pp; p > 1; p = padre.count(p) ? padre[p] : 0)
      if (p == raiz) {
        r.push_back(pid);
        break;
      }
  }
  return r;
}

// A template whose sheet holds FILAS rows, written once and copied per round.
void hacer_plantilla(const fs::path& carpeta) {
  json man = {{"id", "grande"},
              {"nombre", "Grande"},
              {"hojas", {{{"nombre", "Datos"}, {"cols", {{{"k", "id"}, {"tipo", "entero"}}, {{"k", "nota"}, {"tipo", "texto"}}}}}}}};
  fs::create_directories(carpeta);
  std::ofstream(carpeta / "plantilla.json") << man.dump(2);
  std::ofstream(carpeta / "vista.html") << "<!doctype html><title>grande</title>";
  json e = libro::semilla(man);
  json filas = json::array();
  for (int i = 1; i <= FILAS; ++i) filas.push_back({{"id", i}, {"nota", "fila número " + std::to_string(i)}});
  e["hojas"]["Datos"] = filas;
  auto r = libro::escribir(man, e, (carpeta / "datos.xlsx").string());
  if (!r.first) throw std::runtime_error("no pude escribir el libro: " + r.second);
}

// Put before every page's own scripts: the time of the first frame painted
// after the launcher's cards are there.
const char* PINTURA = R"JS((function () {
  if (location.pathname.slice(-10) !== 'index.html') return;
  function mirar() {
    var t = document.getElementById('tarjetas');
    if (!t || !t.children.length) return false;
    requestAnimationFrame(function () {
      setTimeout(function () { window.__pintado = performance.timeOrigin + performance.now(); }, 0);
    });
    return true;
  }
  var o = new MutationObserver(function () { if (mirar()) o.disconnect(); });
  document.addEventListener('DOMContentLoaded', function () {
    if (!mirar()) o.observe(document.documentElement, { childList: true, subtree: true });
  });
})();)JS";

json esperar_valor(const std::string& expr, int segundos) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  while (std::chrono::steady_clock::now() < fin) {
    try {
      json v = plataforma::evaluar(expr, 30000);
      if (!v.is_null()) return v;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("la página no dio " + expr);
}

// One round in this process: the window of `frente` on `casa`, started at
// `t0` (wall clock, ms). Prints one JSON line.
int una_ronda(const std::string& frente, const std::string& casa, double t0, int argc, char** argv) {
  bool navegador = frente == "navegador";
  if (navegador) plataforma::usar(plataforma::frente_navegador());
  registro::fijar_base(casa);
  if (!plataforma::iniciar(argc, argv)) {
    std::fprintf(stderr, "Hace falta una pantalla (DISPLAY): corre esto bajo xvfb-run.\n");
    return 1;
  }
  {
    registro::Candado c(registro::cerrojo());
    registro::escanear();
  }
  plataforma::Ventana v = app::ventana(false, navegador);
  v.guiones.insert(v.guiones.begin(), PINTURA);
  plataforma::crear_ventana(v);
  json r = {{"frente", frente}};
  int salida = 0;
  plataforma::ejecutar([&] {
    try {
      r["pintura"] = esperar_valor("window.__pintado || null", 120).get<double>() - t0;
      // A template's view saves its own rows only: the saves run in its view.
      plataforma::lanzar("cuadrix.api.abrir('grande');");
      esperar_valor("/vista\\.html$/.test(location.pathname) && window.cuadrix && document.readyState === 'complete' || null",
                    120);
      std::vector<double> ms;
      for (int i = 0; i <= GUARDADOS; ++i) {
        plataforma::lanzar("window.__ida = null; (function () { var t = performance.now();"
                           " cuadrix.api.fila_guardar('grande', 'Datos', { id: " + std::to_string(FILAS + 1 + i) +
                           ", nota: 'nueva' }).then(function () { window.__ida = performance.now() - t; },"
                           " function (e) { window.__ida = 'fallo: ' + e.message; }); })();");
        json d = esperar_valor("window.__ida", 120);
        if (!d.is_number()) throw std::runtime_error(d.dump());
        if (i > 0) ms.push_back(d.get<double>());  // the first one warms up
      }
      r["guardar"] = mediana(ms);
      if (navegador) {
        long pss = 0, hwm = 0;
        int n = 0;
        for (pid_t p : descendientes(getpid())) {
          long a = campo_kb("/proc/" + std::to_string(p) + "/smaps_rollup", "Pss");
          long b = campo_kb("/proc/" + std::to_string(p) + "/status", "VmHWM");
          if (a > 0) pss += a, ++n;
          if (b > 0) hwm += b;
        }
        r["navegador_pss_kb"] = pss;
        r["navegador_hwm_kb"] = hwm;
        r["navegador_procesos"] = n;
      }
    } catch (const std::exception& e) {
      r["fallo"] = e.what();
      salida = 1;
    }
    plataforma::cerrar_ventana();
  });
  r["programa_hwm_kb"] = campo_kb("/proc/self/status", "VmHWM");
  std::printf("%s\n", r.dump().c_str());
  std::fflush(stdout);
  return salida;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "--ronda") return una_ronda(argv[2], argv[3], std::atof(argv[4]), argc, argv);

  prueba::Carpeta dir;
  hacer_plantilla(dir.ruta / "modelo/grande");
  // Root needs --no-sandbox; the program's own command line follows it.
  fs::create_directories(dir.ruta / "bin");
  std::ofstream(dir.ruta / "bin/chromium")
      << "#!/bin/sh\nexec /usr/bin/chromium --no-sandbox --disable-gpu --disable-dev-shm-usage \"$@\" 2>/dev/null\n";
  fs::permissions(dir.ruta / "bin/chromium", fs::perms::owner_all);
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::map<std::string, std::map<std::string, std::vector<double>>> cifras;
  for (const char* frente : {"ventana", "navegador"}) {
    for (int i = 0; i < RONDAS; ++i) {
      std::string casa = (dir.ruta / (std::string(frente) + std::to_string(i))).string();
      fs::create_directories(casa + "/Plantillas");
      fs::copy(dir.ruta / "modelo", casa + "/Plantillas", fs::copy_options::recursive);
      std::string salida = casa + "/ronda.txt";
      std::string t0 = std::to_string(ahora_ms());
      pid_t pid = fork();
      if (pid == 0) {
        std::freopen(salida.c_str(), "w", stdout);
        std::string path = "PATH=" + (dir.ruta / "bin").string() + ":/usr/bin:/bin";
        std::string home = "HOME=" + casa, cache = "XDG_CACHE_HOME=" + casa + "/cache";
        putenv(path.data());
        putenv(home.data());
        putenv(cache.data());
        execl(exe.c_str(), exe.c_str(), "--ronda", frente, casa.c_str(), t0.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      int st = 0;
      waitpid(pid, &st, 0);
      std::ifstream f(salida);
      std::string linea;
      std::getline(f, linea);
      json r = json::parse(linea, nullptr, false);
      if (r.is_discarded() || r.contains("fallo")) {
        std::fprintf(stderr, "%s, ronda %d: %s\n", frente, i + 1, linea.c_str());
        continue;
      }
      std::fprintf(stderr, "%s\n", linea.c_str());
      for (auto& [k, v] : r.items())
        if (v.is_number()) cifras[frente][k].push_back(v.get<double>());
    }
  }
  std::printf("%-10s %12s %12s %14s %14s %14s\n", "ventana", "pintura ms", "guardar ms", "programa MB",
              "navegador Pss", "navegador HWM");
  for (const char* frente : {"ventana", "navegador"}) {
    auto& c = cifras[frente];
    std::printf("%-10s %12.1f %12.2f %14.1f %14.1f %14.1f\n", frente, mediana(c["pintura"]), mediana(c["guardar"]),
                mediana(c["programa_hwm_kb"]) / 1024, c.count("navegador_pss_kb") ? mediana(c["navegador_pss_kb"]) / 1024 : 0.0,
                c.count("navegador_hwm_kb") ? mediana(c["navegador_hwm_kb"]) / 1024 : 0.0);
  }
  std::printf("(medianas de %d rondas; guardar: mediana de %d guardados por ronda en una hoja de %d filas)\n", RONDAS,
              GUARDADOS, FILAS);
  return 0;
}
