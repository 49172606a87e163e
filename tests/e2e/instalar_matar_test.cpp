// Installing a package over a template that holds the user's data and is
// loaded in the program, with the real program killed (SIGKILL) at random
// moments of the install, each round followed by a fresh start: after every
// start the user's workbook is whole and current under the name the installed
// manifest gives.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "app_prueba.h"
#include "base64_prueba.h"
#include "instalador/paquete_prueba.h"
#include "libro/libro.h"

namespace fs = std::filesystem;
using prueba::App;
using prueba::Pieza;

namespace {

const char* const HOJAS = R"("hojas":[{"nombre":"Datos","cols":[{"k":"id","tipo":"entero"},{"k":"nota","tipo":"texto"}]}])";

// An update of the template with many files, so that its install takes long
// enough for random kills to fall inside it; `xlsx` is its workbook's name.
// Returns the protocol line that installs it as a dropped file.
std::string paquete(const App& app, const std::string& nombre, const std::string& xlsx) {
  std::vector<Pieza> piezas = {
      {"caja/plantilla.json", R"({"id":"caja","nombre":"Caja nueva","xlsx":")" + xlsx + "\"," + HOJAS + "}"},
      {"caja/vista.html", "<!doctype html><title>nueva</title>"},
      {"caja/" + xlsx, "EL LIBRO DE EJEMPLO DEL PAQUETE"},
      {"caja/.~lock." + xlsx + "#", "bloqueo"}};
  std::mt19937 g(3);
  for (int i = 0; i < 40; ++i) {
    std::string b(16384, '\0');
    for (auto& c : b) c = static_cast<char>(g());
    piezas.push_back({"caja/img/parte" + std::to_string(i) + ".bin", b, Pieza::guardado});
  }
  std::string zip = app.dir / (nombre + ".zip");
  prueba::hacer_zip(zip, piezas);
  return json::array({"instalar_soltado", nombre + ".zip", prueba::base64(prueba::leer(zip))}).dump() + "\n";
}

// Copies a folder tree (files and folders only).
void copiar_arbol(const std::string& de, const std::string& a) {
  fs::remove_all(a);
  fs::copy(de, a, fs::copy_options::recursive);
}

// `cuadrix --puente` driven through pipes, line by line; standard error to a file.
struct Puente {
  pid_t pid = -1;
  int entrada = -1, salida = -1;
  std::string resto;

  Puente(const App& app, const std::vector<std::string>& env, const std::string& errores) {
    pid = prueba::lanzar_con_tubos({app.dir / "cuadrix", "--puente"}, env, errores, false, entrada, salida);
    if (pid < 0) throw std::runtime_error("pipe");
  }
  void enviar(const std::string& linea) {
    for (size_t hecho = 0; hecho < linea.size();) {
      ssize_t n = write(entrada, linea.data() + hecho, linea.size() - hecho);
      if (n <= 0) return;  // the program is gone
      hecho += static_cast<size_t>(n);
    }
  }
  // The next reply line, or "" when none came within `segundos`.
  std::string leer(int segundos) {
    auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    for (;;) {
      if (auto nl = resto.find('\n'); nl != std::string::npos) {
        std::string l = resto.substr(0, nl);
        resto.erase(0, nl + 1);
        return l;
      }
      auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      if (falta.count() <= 0) return "";
      pollfd p{salida, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(falta.count())) <= 0) continue;
      char buf[1 << 16];
      ssize_t n = read(salida, buf, sizeof buf);
      if (n <= 0) return "";
      resto.append(buf, static_cast<size_t>(n));
    }
  }
  void matar() {
    if (pid > 0) kill(pid, SIGKILL);
  }
  ~Puente() {
    close(entrada);
    close(salida);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace

TEST(InstalarMatando, ElLibroDelUsuarioSobreviveACadaKill) {
  signal(SIGPIPE, SIG_IGN);  // writing to a program just killed
  App app;
  std::vector<std::string> env = app.entorno();
  fs::create_directories(app.dir / "tmp");
  env.push_back("TMPDIR=" + app.dir / "tmp");
  const std::string errores = app.dir / "errores.txt";

  // The installed template, with a row the user saved through the program.
  prueba::escribir(app.dir / "Plantillas/caja/plantilla.json",
                   std::string(R"({"id":"caja","nombre":"Caja",)") + HOJAS + "}");
  prueba::escribir(app.dir / "Plantillas/caja/vista.html", "<!doctype html><title>vieja</title>");
  auto r = prueba::puente(app,
                          {R"(["abrir", "caja"])", R"(["fila_guardar", "caja", "Datos", {"id": 1, "nota": "mío"}])"},
                          env);
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[1]["r"]["guardado"]["ok"], true) << r[1];
  const json datos_usuario = json::parse(R"([{"id": 1, "nota": "mío"}])");
  copiar_arbol(app.dir / "Plantillas/caja", app.dir / "instalada");

  const std::vector<std::string> instalar = {paquete(app, "mismo", "datos.xlsx"), paquete(app, "otro", "caja 2.xlsx")};

  // Each program start: what a start after a kill shows. Returns false (with
  // a test failure) when something is wrong; counts the starts that finished a
  // cut-short install.
  int recuperados = 0, cortadas = 0;
  auto comprobar = [&](Puente& p) {
    std::string linea = p.leer(120);
    if (linea.empty()) {
      ADD_FAILURE() << "sin respuesta: " << prueba::leer(errores);
      return false;
    }
    if (prueba::leer(errores).find("Instalación interrumpida de caja") != std::string::npos) ++recuperados;
    // The manifest is whole (the old one or the new one) and its workbook holds the user's bytes.
    std::string man_texto = prueba::leer(app.dir / "Plantillas/caja/plantilla.json");
    json man = json::parse(man_texto, nullptr, false);
    if (!man.is_object()) {
      ADD_FAILURE() << "manifiesto roto: " << man_texto;
      return false;
    }
    std::string xlsx = man.value("xlsx", "datos.xlsx");
    // The install writes the loaded state before it goes on: the bytes may be
    // new, the data may not.
    json filas;
    try {
      filas = libro::leer(man, app.dir / ("Plantillas/caja/" + xlsx))["hojas"]["Datos"];
    } catch (const std::exception& e) {
      filas = e.what();
    }
    if (filas != datos_usuario) {
      ADD_FAILURE() << "el libro " << xlsx << " no tiene los datos del usuario: " << filas;
      return false;
    }
    json e = json::parse(linea, nullptr, false);
    EXPECT_EQ(e["r"]["hojas"]["Datos"], datos_usuario) << linea;
    EXPECT_FALSE(fs::exists(app.dir / ("Plantillas/caja/.~lock." + xlsx + "#")));
    for (const auto& f : fs::recursive_directory_iterator(app.dir / "Plantillas/caja")) {
      EXPECT_EQ(f.path().string().find(".cx-parcial"), std::string::npos) << "archivo a medias: " << f.path();
      EXPECT_EQ(f.path().string().find("(cambios de fuera"), std::string::npos) << "copia de más: " << f.path();
    }
    for (const auto& f : fs::directory_iterator(app.dir / "Respaldos/caja"))
      EXPECT_NE(f.path().filename().string().rfind(".instalacion ", 0), 0u) << "registro sin terminar: " << f.path();
    return true;
  };

  // How long an install takes here and now: the kills fall anywhere inside it.
  long long duracion;
  {
    Puente p(app, env, errores);
    p.enviar(R"(["estado", "caja"])" "\n");
    ASSERT_FALSE(p.leer(120).empty()) << prueba::leer(errores);
    auto t0 = std::chrono::steady_clock::now();
    p.enviar(instalar[1]);
    ASSERT_NE(p.leer(120).find(R"("ok":true)"), std::string::npos);
    duracion = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  }

  const char* n_env = std::getenv("CUADRIX_RONDAS");
  const int RONDAS = n_env ? std::atoi(n_env) : 110;
  std::mt19937 azar(std::random_device{}());
  int ronda = 0;
  for (; ronda < RONDAS; ++ronda) {
    SCOPED_TRACE("ronda " + std::to_string(ronda));
    // A start checks what the previous kill left; then, with the template as
    // the user had it and loaded (as its view would have it), the install that
    // this round's kill cuts.
    {
      Puente p(app, env, errores);
      p.enviar(R"(["estado", "caja"])" "\n");
      if (!comprobar(p)) break;
    }
    copiar_arbol(app.dir / "instalada", app.dir / "Plantillas/caja");
    Puente p(app, env, errores);
    p.enviar(R"(["estado", "caja"])" "\n");
    ASSERT_FALSE(p.leer(120).empty()) << prueba::leer(errores);
    p.enviar(instalar[ronda % 2]);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, duracion)(azar)));
    p.matar();
    waitpid(p.pid, nullptr, 0);
    p.pid = -1;
    // Cut inside the install: some of the package's files came, its manifest did not.
    if (fs::exists(app.dir / "Plantillas/caja/img") &&
        prueba::leer(app.dir / "Plantillas/caja/plantilla.json").find("Caja nueva") == std::string::npos)
      ++cortadas;
  }
  {
    Puente p(app, env, errores);
    p.enviar(R"(["estado", "caja"])" "\n");
    comprobar(p);
  }
  std::printf("[ rondas ] %d rondas de kill -9 durante la instalación; %d cortadas a medio extraer; %d arranques "
              "terminaron una instalación cortada después (una instalación entera: %lld ms)\n",
              ronda, cortadas, recuperados, duracion / 1000);
  EXPECT_GT(cortadas + recuperados, 0);  // kills did fall inside installs
}
