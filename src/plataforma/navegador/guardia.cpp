/*
 * Holds the browser's document loads and answers them over a socket pair. preparar makes both ends
 * before the browser starts, vigilar turns the holding on and hands the program's end to a reader
 * thread, and soltar stops that thread. vigilar writes before the thread exists and afterwards
 * only the reader does, so messages cannot interleave and need no lock.
 */
#include "plataforma/navegador/guardia.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "comun/json.h"

namespace navegador {

namespace {

// One message of the browser's protocol: JSON ended by a NUL byte.
void enviar(int fd, const json& m) {
  std::string t = m.dump();
  t.push_back('\0');
  size_t hecho = 0;
  while (hecho < t.size()) {
    ssize_t n = send(fd, t.data() + hecho, t.size() - hecho, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A browser that has gone ends the write quietly: MSG_NOSIGNAL makes it an error instead of
    // SIGPIPE.
    if (n <= 0) return;
    hecho += static_cast<size_t>(n);
  }
}

void leer(int fd, std::function<bool(const std::string&)> permitida) {
  std::string pendiente;
  char trozo[65536];
  // Starts above the id 1 of Fetch.enable, so no two commands share an id.
  std::uint64_t siguiente = 100;
  for (;;) {
    ssize_t n = recv(fd, trozo, sizeof trozo, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pendiente.append(trozo, static_cast<size_t>(n));
    size_t fin;
    // One recv may bring half a message or several; what follows the last NUL waits in pendiente.
    while ((fin = pendiente.find('\0')) != std::string::npos) {
      std::string texto = pendiente.substr(0, fin);
      pendiente.erase(0, fin + 1);
      // With exceptions off, broken text gives a discarded value, which is no object and is
      // skipped.
      json m = json::parse(texto, nullptr, false);
      if (!m.is_object() || m.value("method", "") != "Fetch.requestPaused") continue;
      const json& p = m["params"];
      if (!p.is_object() || !p.contains("requestId") || !p["requestId"].is_string()) continue;
      std::string url;
      if (p.contains("request") && p["request"].is_object() && p["request"].contains("url") &&
          p["request"]["url"].is_string())
        url = p["request"]["url"].get<std::string>();
      bool sigue = !url.empty() && permitida(url);
      // Every held load gets an answer, or its window would wait forever.
      // "Aborted" cancels a document load without an error page.
      if (sigue)
        enviar(fd, {{"id", siguiente++}, {"method", "Fetch.continueRequest"}, {"params", {{"requestId", p["requestId"]}}}});
      else
        enviar(fd, {{"id", siguiente++},
                    {"method", "Fetch.failRequest"},
                    {"params", {{"requestId", p["requestId"]}, {"errorReason", "Aborted"}}}});
    }
  }
}

}  // namespace

bool preparar(Guardia& g) {
  int par[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return false;
  g.nuestro = par[0];
  g.del_navegador = par[1];
  return true;
}

int extremo_del_navegador(const Guardia& g) { return g.del_navegador; }

void vigilar(Guardia& g, std::function<bool(const std::string& url)> permitida) {
  // With this copy open, recv would not see the stream end when the browser exits.
  if (g.del_navegador >= 0) {
    close(g.del_navegador);
    g.del_navegador = -1;
  }
  if (g.nuestro < 0) return;
  // Loads of the browser's whole session, every window and frame: the
  // browser holds each document load until it is answered.
  enviar(g.nuestro, {{"id", 1},
                     {"method", "Fetch.enable"},
                     {"params", {{"patterns", json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}}})}}}});
  int fd = g.nuestro;
  g.lector = std::thread(leer, fd, std::move(permitida));
}

void soltar(Guardia& g) {
  if (g.del_navegador >= 0) close(g.del_navegador);
  g.del_navegador = -1;
  // shutdown wakes a reader blocked in recv; closing waits for the join, so the descriptor's
  // number cannot be reused under it.
  if (g.nuestro >= 0) shutdown(g.nuestro, SHUT_RDWR);
  if (g.lector.joinable()) g.lector.join();
  if (g.nuestro >= 0) close(g.nuestro);
  g.nuestro = -1;
}

}  // namespace navegador
