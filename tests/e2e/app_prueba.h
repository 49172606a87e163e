// A runnable app folder of its own for one test: a copy of the built program,
// its own Plantillas, and a fake desktop whose only "program" writes every
// address it is asked to open to a file, so that tests see what the program
// handed to the desktop. Also: running the program with a timeout, and an X
// server of the test's own.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "carpeta_prueba.h"
#include "hijo_prueba.h"
#include "comun/json.h"

namespace prueba {

namespace fs = std::filesystem;

// Lines of a text file ("" lines dropped); none when it does not exist.
inline std::vector<std::string> lineas(const std::string& ruta) {
  std::vector<std::string> r;
  std::ifstream f(ruta);
  for (std::string l; std::getline(f, l);)
    if (!l.empty()) r.push_back(l);
  return r;
}

// A percent-encoded text decoded byte for byte (the pages' reports travel in
// addresses).
inline std::string decodificar(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

struct App {
  Carpeta dir;

  App() {
    fs::copy_file(std::string(CX_BUILD) + "/cuadrix", dir / "cuadrix");
    // The fake desktop: one handler for web and mail links, folders and workbooks.
    std::string registro = dir / "escritorio/registrar.sh";
    escribir(registro, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + abiertos() + "'\n");
    fs::permissions(registro, fs::perms::owner_all);
    escribir(dir / "escritorio/datos/applications/registro.desktop",
             "[Desktop Entry]\nType=Application\nName=Registro\nExec=" + registro +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                 "inode/directory;application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
    // The system's MIME database, so that files get their real types, but
    // none of its programs.
    fs::create_directories(dir / "escritorio/vacio");
    std::error_code ec;
    if (fs::is_directory("/usr/share/mime")) fs::create_directory_symlink("/usr/share/mime", dir / "escritorio/vacio/mime", ec);
    mimes({"x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "inode/directory",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"});
  }

  // Makes the fake handler the default for exactly these types.
  void mimes(const std::vector<std::string>& tipos) {
    std::string t = "[Default Applications]\n";
    for (const auto& m : tipos) t += m + "=registro.desktop\n";
    t += "[Added Associations]\n";
    for (const auto& m : tipos) t += m + "=registro.desktop\n";
    escribir(dir / "escritorio/config/mimeapps.list", t);
    std::string desk = prueba::leer(dir / "escritorio/datos/applications/registro.desktop");
    desk = desk.substr(0, desk.find("MimeType=")) + "MimeType=";
    for (const auto& m : tipos) desk += m + ";";
    escribir(dir / "escritorio/datos/applications/registro.desktop", desk + "\n");
  }

  // What the fake desktop was asked to open, in order.
  std::string abiertos() const { return dir / "escritorio/abiertos.txt"; }

  // Writes Plantillas/<id>/plantilla.json with one sheet, and a view.
  void plantilla(const std::string& id, const std::string& vista = "<!doctype html><title>v</title>") {
    escribir(dir / ("Plantillas/" + id + "/plantilla.json"),
             "{\"id\": \"" + id + "\", \"nombre\": \"" + id +
                 "\", \"hojas\": [{\"nombre\": \"Datos\", \"cols\": [{\"k\": \"id\", \"tipo\": \"entero\"}, "
                 "{\"k\": \"nota\", \"tipo\": \"texto\"}]}]}");
    if (!vista.empty()) escribir(dir / ("Plantillas/" + id + "/vista.html"), vista);
  }

  // The environment the program runs with: the fake desktop, nothing else of
  // the machine's desktop, and no session bus.
  std::vector<std::string> entorno() const {
    std::vector<std::string> e = {
        "PATH=/usr/bin:/bin",
        "HOME=" + dir / "casa",
        "XDG_DATA_HOME=" + dir / "escritorio/datos",
        "XDG_DATA_DIRS=" + dir / "escritorio/vacio",
        "XDG_CONFIG_HOME=" + dir / "escritorio/config",
        "XDG_CONFIG_DIRS=" + dir / "escritorio/vacio",
        "XDG_RUNTIME_DIR=" + dir / "escritorio/run",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
        "NO_AT_BRIDGE=1",
        "GIO_USE_VFS=local",
        "CUADRIX_TASA_URL=https://127.0.0.1:9",
    };
    return e;
  }
};

// A child process with its standard input from a file and its output to files.
struct Proceso {
  pid_t pid = -1;
  int estado = -1;

  Proceso(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& entrada,
          const std::string& salida, const std::string& errores) {
    fs::create_directories(fs::path(salida).parent_path());
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int in = open(entrada.empty() ? "/dev/null" : entrada.c_str(), O_RDONLY);
      int out = open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      prueba::ejecutar(args, env);
    }
  }
  // Waits up to `segundos`; true when the process ended by itself.
  bool esperar(int segundos) { return esperar_hijo(pid, estado, segundos); }
  // True while the process runs.
  bool vivo() {
    if (pid > 0 && waitpid(pid, &estado, WNOHANG) == pid) pid = -1;
    return pid > 0;
  }
  // Asks the process to end (so that it can clean up), then forces it.
  void terminar() {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    if (!esperar(3)) {
      kill(-pid, SIGKILL);
      waitpid(pid, &estado, 0);
      pid = -1;
    }
  }
  ~Proceso() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, &estado, 0);
    }
  }
};

// Runs `cuadrix --puente` in the app folder with these input lines; its output
// lines parsed as JSON.
inline std::vector<json> puente(const App& app, const std::vector<std::string>& entrada,
                                std::vector<std::string> env = {}) {
  std::string in = app.dir / "puente-entrada.txt";
  std::string t;
  for (const auto& l : entrada) t += l + "\n";
  escribir(in, t);
  if (env.empty()) env = app.entorno();
  Proceso p({app.dir / "cuadrix", "--puente"}, env, in, app.dir / "puente-salida.txt", app.dir / "puente-errores.txt");
  std::vector<json> r;
  if (!p.esperar(60)) return r;
  for (const auto& l : lineas(app.dir / "puente-salida.txt")) r.push_back(json::parse(l));
  return r;
}

// An X server of the test's own on a free display number, stopped at the end.
// Other developers' X servers may run in process namespaces this test cannot
// see while sharing /tmp: an X server takes a lock whose process it cannot see
// for a stale one and replaces it, so the number is drawn at random from a
// wide range, any number with a lock or a socket is left alone, and the
// display counts as ours only while its lock names our server. The server does
// not reset when its last client leaves: a test that looks for a window before
// the program has connected would otherwise make the program's connection fail.
struct PantallaX {
  std::string nombre;
  std::unique_ptr<Proceso> x;
  Carpeta dir;
  PantallaX() {
    std::random_device azar;
    for (int intento = 0; intento < 50; ++intento) {
      int n = 1000 + static_cast<int>(azar() % 29000);
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock", sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(lock) || fs::exists(sock)) continue;
      x = std::make_unique<Proceso>(
          std::vector<std::string>{"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "1600x1000x24",
                                   "-nolisten", "tcp", "-noreset"},
          std::vector<std::string>{"PATH=/usr/bin:/bin"}, "", dir / "x.out", dir / "x.err");
      for (int i = 0; i < 200 && x->vivo() && !fs::exists(sock); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (x->vivo() && fs::exists(sock) && std::atoi(leer(lock).c_str()) == x->pid) {
        nombre = ":" + std::to_string(n);
        return;
      }
      x.reset();
    }
  }
  // Xvfb removes its lock and socket when asked to end.
  ~PantallaX() {
    if (x) x->terminar();
  }
};

// Waits, up to a generous deadline, for `cond`; its last answer. Tests wait
// for a condition, never for a time, so that a busy machine only makes them slower.
template <class F>
bool hasta(F cond, int segundos = 90) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  while (std::chrono::steady_clock::now() < fin) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return cond();
}

}  // namespace prueba
