// A `cuadrix --puente` that stays running, for tests that need the program
// alive between calls (to block a save, to send it a signal): one call at a
// time, its reply read back. Also waiting for a condition with a deadline.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app_prueba.h"

namespace prueba {

struct Sesion {
  pid_t pid = -1;
  int entrada = -1, salida = -1;
  std::string resto;
  int estado = -1;

  Sesion(const App& app, const std::string& errores) {
    pid = lanzar_con_tubos({app.dir / "cuadrix", "--puente"}, app.entorno(), errores, false, entrada, salida);
  }
  // Sends one call and waits (generously) for its reply line; null when none came.
  json llamar(const json& llamada) {
    std::string l = llamada.dump() + "\n";
    if (write(entrada, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return nullptr;
    auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < fin) {
      auto nl = resto.find('\n');
      if (nl != std::string::npos) {
        json r = json::parse(resto.substr(0, nl));
        resto.erase(0, nl + 1);
        return r;
      }
      pollfd p{salida, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[65536];
      ssize_t n = read(salida, buf, sizeof buf);
      if (n <= 0) return nullptr;
      resto.append(buf, n);
    }
    return nullptr;
  }
  // Closes its input (the end of the bridge) and waits for it to end.
  bool terminar() {
    if (entrada >= 0) close(entrada);
    entrada = -1;
    return esperar_hijo(pid, estado, 60);
  }
  // Sends `senal` to the program alone, its input still open, and waits for it to end.
  bool senal(int s) {
    if (pid <= 0 || kill(pid, s) != 0) return false;
    return esperar_hijo(pid, estado, 60);
  }
  ~Sesion() {
    if (entrada >= 0) close(entrada);
    if (salida >= 0) close(salida);
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, &estado, 0);
    }
  }
};

}  // namespace prueba
