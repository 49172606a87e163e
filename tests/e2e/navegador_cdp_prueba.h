// A hand on the browser the program starts, for the tests that need what only
// the browser holds (the cookie it got at the first load, the addresses its
// pages show) or a script run as a page's own. A `chromium` of the test's own
// comes first on PATH, so that the program starts it with its real command
// line; it adds what running as root under Xvfb needs and Chromium's
// debugging pipe (DevTools protocol on fds 3 and 4, one JSON message ended by
// NUL each way), here two named pipes in the app folder.
//
//   Cdp(carpeta)              writes <carpeta>/bin/chromium and the pipes
//   cdp.pedir(metodo, params, sesion)   one command, its result (nullopt on failure or time out)
//   cdp.galletas()            the browser's cookies
//   cdp.paginas()             the page targets: {targetId, url}
//   cdp.evaluar(targetId, js) runs `js` in that page as a user's gesture would; its value
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app_prueba.h"

namespace prueba {

struct Cdp {
  std::string bin, entrada, salida;
  int fd_a = -1, fd_de = -1;  // commands to the browser; its answers
  std::string pendiente;
  int siguiente = 1;

  explicit Cdp(const std::filesystem::path& carpeta) {
    bin = carpeta / "bin";
    entrada = carpeta / "cdp-entrada";
    salida = carpeta / "cdp-salida";
    std::filesystem::create_directories(bin);
    mkfifo(entrada.c_str(), 0600);
    mkfifo(salida.c_str(), 0600);
    // Opened both ways, so that neither side waits for the other to open.
    fd_a = open(entrada.c_str(), O_RDWR | O_CLOEXEC);
    fd_de = open(salida.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    std::string guion = bin + "/chromium";
    escribir(guion, "#!/bin/sh\necho $$ >> '" + (carpeta / "navegadores.txt").string() + "'\nprintf '%s\\n' \"$@\" > '" +
                        (carpeta / "argumentos.txt").string() + "'\nexec 3<'" + entrada + "' 4>'" + salida +
                        "'\nexec /usr/bin/chromium --no-sandbox --disable-gpu --disable-dev-shm-usage "
                        "--remote-debugging-pipe \"$@\" >> '" +
                        (carpeta / "chromium.txt").string() + "' 2>&1\n");
    std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
  }
  ~Cdp() {
    if (fd_a >= 0) close(fd_a);
    if (fd_de >= 0) close(fd_de);
  }

  std::optional<json> pedir(const std::string& metodo, const json& params = json::object(),
                            const std::string& sesion = "") {
    int id = siguiente++;
    json m = {{"id", id}, {"method", metodo}, {"params", params}};
    if (!sesion.empty()) m["sessionId"] = sesion;
    std::string t = m.dump() + '\0';
    if (write(fd_a, t.data(), t.size()) != static_cast<ssize_t>(t.size())) return std::nullopt;
    auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < fin) {
      size_t cero;
      while ((cero = pendiente.find('\0')) != std::string::npos) {
        json r = json::parse(pendiente.substr(0, cero), nullptr, false);
        pendiente.erase(0, cero + 1);
        if (r.is_object() && r.value("id", 0) == id) {
          if (r.contains("result")) return r["result"];
          return std::nullopt;
        }
      }
      pollfd p{fd_de, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char b[65536];
      ssize_t n = read(fd_de, b, sizeof b);
      if (n > 0) pendiente.append(b, static_cast<size_t>(n));
    }
    return std::nullopt;
  }

  json galletas() {
    auto r = pedir("Storage.getCookies");
    return r ? (*r)["cookies"] : json::array();
  }

  json paginas() {
    json r = json::array();
    auto t = pedir("Target.getTargets");
    if (t)
      for (const auto& i : (*t)["targetInfos"])
        if (i["type"] == "page") r.push_back({{"targetId", i["targetId"]}, {"url", i["url"]}});
    return r;
  }

  std::optional<json> evaluar(const std::string& objetivo, const std::string& js) {
    auto s = pedir("Target.attachToTarget", {{"targetId", objetivo}, {"flatten", true}});
    if (!s) return std::nullopt;
    std::string sesion = (*s)["sessionId"];
    auto r = pedir("Runtime.evaluate", {{"expression", js}, {"userGesture", true}, {"awaitPromise", true},
                                        {"returnByValue", true}}, sesion);
    pedir("Target.detachFromTarget", {{"sessionId", sesion}});
    if (!r) return std::nullopt;
    return (*r)["result"].value("value", json());
  }
};

}  // namespace prueba
