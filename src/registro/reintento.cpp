#include "registro/reintento.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "comun/archivo.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

namespace registro {

namespace {

using Reloj = std::chrono::steady_clock;

std::thread HILO;
std::atomic<bool> FIN{false};
int DESPERTAR[2] = {-1, -1};  // a byte on [1] wakes the thread to end

// A template waiting for its write: the folder to watch and the lock file's name.
struct Espera {
  std::string carpeta, cerrojo;
};

std::map<std::string, Espera> esperando() {
  Candado c(cerrojo());
  std::map<std::string, Espera> r;
  for (const auto& pid : pendientes()) {
    const Entrada* e = PLANTILLAS.buscar(pid);
    if (!e) continue;
    std::filesystem::path p = comun::ruta_fs(e->xlsx);
    r[pid] = {comun::texto_ruta(p.parent_path()), ".~lock." + comun::texto_ruta(p.filename()) + "#"};
  }
  return r;
}

// One retry. The new status, or null when it did not change.
json reintentar(const std::string& pid) {
  Candado c(cerrojo());
  if (!PLANTILLAS.buscar(pid) || !ESTADOS.count(pid)) return nullptr;
  json antes = ULTIMO.count(pid) ? ULTIMO[pid] : json();
  try {
    guardar_ahora(pid);
  } catch (const std::exception&) {
    // The status says why (a workbook that cannot be read now): kept as is.
  }
  json ahora = ULTIMO.count(pid) ? ULTIMO[pid] : json();
  return ahora == antes ? json() : ahora;
}

void ciclo(AvisoGuardado aviso) {
  int ino = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  std::map<std::string, int> vigiladas;  // folder -> watch
  std::map<std::string, Reloj::time_point> ultimo;
  while (!FIN) {
    auto espera = esperando();
    std::set<std::string> carpetas;
    for (auto& [pid, e] : espera) carpetas.insert(e.carpeta);
    for (auto it = vigiladas.begin(); it != vigiladas.end();) {
      if (carpetas.count(it->first)) {
        ++it;
        continue;
      }
      ::inotify_rm_watch(ino, it->second);
      it = vigiladas.erase(it);
    }
    if (ino >= 0)
      for (const auto& c : carpetas)
        if (!vigiladas.count(c)) {
          int w = ::inotify_add_watch(ino, c.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
          if (w >= 0) vigiladas[c] = w;
        }

    // Due now: every waiting template whose last try is INTERVALO old, and
    // those whose lock file just went away.
    std::set<std::string> ya;
    auto ahora = Reloj::now();
    for (auto& [pid, e] : espera) {
      auto u = ultimo.find(pid);
      if (u == ultimo.end())
        ultimo[pid] = ahora;  // the failed write was the try
      else if (ahora - u->second >= std::chrono::milliseconds(INTERVALO_REINTENTO_MS))
        ya.insert(pid);
    }
    for (auto it = ultimo.begin(); it != ultimo.end();) it = espera.count(it->first) ? std::next(it) : ultimo.erase(it);

    if (ya.empty()) {
      pollfd fds[2] = {{DESPERTAR[0], POLLIN, 0}, {ino, POLLIN, 0}};
      int n = ::poll(fds, ino >= 0 ? 2 : 1, espera.empty() ? 1000 : 500);
      if (FIN) break;
      if (n > 0 && ino >= 0 && (fds[1].revents & POLLIN)) {
        alignas(inotify_event) char buf[8192];
        ssize_t largo;
        while ((largo = ::read(ino, buf, sizeof buf)) > 0) {
          for (char* p = buf; p < buf + largo;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            std::string nombre = ev->len ? ev->name : "";
            for (auto& [pid, e] : espera) {
              auto w = vigiladas.find(e.carpeta);
              if (w != vigiladas.end() && w->second == ev->wd && nombre == e.cerrojo) ya.insert(pid);
            }
            p += sizeof(inotify_event) + ev->len;
          }
        }
      }
    }
    for (const auto& pid : ya) {
      if (FIN) break;
      ultimo[pid] = Reloj::now();
      json nuevo = reintentar(pid);
      if (!nuevo.is_null() && aviso) aviso(pid, nuevo);
    }
  }
  if (ino >= 0) ::close(ino);
}

}  // namespace

void iniciar_reintentos(AvisoGuardado aviso) {
  if (HILO.joinable()) return;
  if (DESPERTAR[0] < 0 && ::pipe2(DESPERTAR, O_CLOEXEC | O_NONBLOCK) != 0) DESPERTAR[0] = DESPERTAR[1] = -1;
  FIN = false;
  HILO = std::thread(ciclo, std::move(aviso));
}

void detener_reintentos() {
  if (!HILO.joinable()) return;
  FIN = true;
  if (DESPERTAR[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(DESPERTAR[1], &c, 1);
  }
  HILO.join();
}

}  // namespace registro
