/*
 * Runs one background thread that retries blocked workbook saves. Each turn asks which templates
 * are waiting, watches their folders for a vanishing lock file, and hands the ids that are due to
 * reintentar. Stopping sets FIN, wakes the thread through a pipe and joins it.
 */
#include "registro/reintento.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "registro/reintento_turno.h"

namespace registro {

namespace {

std::thread HILO;
std::atomic<bool> FIN{false};
int DESPERTAR[2] = {-1, -1};  // a byte on [1] wakes the thread to end

// Without inotify the loop still works by time alone: ino stays negative and only the pipe is
// polled.
void ciclo(AvisoGuardado aviso) {
  int ino = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  std::map<std::string, int> vigiladas;  // folder -> watch
  Turnos turnos;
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
          // A lock file may be deleted or renamed away, and both count. A failed watch is not
          // recorded, so the next turn tries again.
          int w = ::inotify_add_watch(ino, c.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
          if (w >= 0) vigiladas[c] = w;
        }

    // Due now: every waiting template whose last try is INTERVALO old, and
    // those whose lock file just went away.
    std::set<std::string> ya = vencidos(turnos, espera);

    if (ya.empty()) {
      pollfd fds[2] = {{DESPERTAR[0], POLLIN, 0}, {ino, POLLIN, 0}};
      // The timeout bounds how late a newly waiting template or a due retry is noticed: one second
      // when idle, half a second otherwise.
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
            // Events vary in size: the name's padded length follows the fixed header.
            p += sizeof(inotify_event) + ev->len;
          }
        }
      }
    }
    reintentar(ya, turnos, FIN, aviso);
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
  // FIN is set before the byte is written, so the woken thread sees it and leaves.
  FIN = true;
  if (DESPERTAR[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(DESPERTAR[1], &c, 1);
  }
  HILO.join();
}

}  // namespace registro
