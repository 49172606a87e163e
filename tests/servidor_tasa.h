// A small HTTPS server on 127.0.0.1 standing in for the exchange-rate service,
// with a certificate of its own made by openssl and trusted through
// CUADRIX_TASA_CA; CUADRIX_TASA_URL points at it while it lives.
// Every GET is noted in pedidos.txt (path and User-Agent) and answered from the
// file `respuesta`: a first line with the status (or "dormir <s>" to wait that
// long first), then the body.
// A Windows test (run under wine) cannot start the Linux server itself: there
// ServidorTasa uses the one CTest starts (servidor_tasa_windows.h).
#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "carpeta_prueba.h"

namespace prueba {

inline const char* const GUION_SERVIDOR_TASA = R"(
import http.server, os, ssl, sys, time
carpeta = sys.argv[1]
def ruta(n): return os.path.join(carpeta, n)
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(ruta("pedidos.txt"), "a") as f:
            f.write(self.path + "\t" + self.headers.get("User-Agent", "") + "\n")
        with open(ruta("respuesta"), "rb") as f:
            estado, _, cuerpo = f.read().partition(b"\n")
        estado = estado.decode()
        if estado.startswith("dormir"):
            time.sleep(float(estado.split()[1]))
            estado = "200"
        self.send_response(int(estado))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(cuerpo)))
        self.end_headers()
        self.wfile.write(cuerpo)
    def log_message(self, *a): pass
srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(ruta("cert.pem"), ruta("clave.pem"))
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
with open(ruta("puerto.tmp"), "w") as f: f.write(str(srv.server_address[1]))
os.rename(ruta("puerto.tmp"), ruta("puerto"))
srv.serve_forever()
)";

}  // namespace prueba

#ifdef _WIN32
#include "servidor_tasa_windows.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace prueba {

struct ServidorTasa {
  Carpeta web;
  pid_t pid = -1;
  std::string puerto;
  std::string error;  // why it did not start; "" when it runs

  explicit ServidorTasa(const std::string& estado = "200", const std::string& cuerpo = R"({"promedio": 36.5})") {
    std::string orden = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                        (web / "clave.pem") + "' -out '" + (web / "cert.pem") + "' >/dev/null 2>&1";
    if (std::system(orden.c_str()) != 0) {
      error = "openssl no pudo hacer el certificado";
      return;
    }
    escribir(web / "servidor.py", GUION_SERVIDOR_TASA);
    responder(estado, cuerpo);
    std::string py = web / "servidor.py", dir = web.str();
    char* args[] = {const_cast<char*>("python3"), py.data(), dir.data(), nullptr};
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, args, environ) != 0) {
      pid = -1;
      error = "no pude arrancar python3";
      return;
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(web / "puerto"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    puerto = leer(web / "puerto");
    if (puerto.empty()) {
      error = "el servidor HTTPS no arranco";
      return;
    }
    setenv("CUADRIX_TASA_URL", ("https://127.0.0.1:" + puerto).c_str(), 1);
    setenv("CUADRIX_TASA_CA", (web / "cert.pem").c_str(), 1);
  }

  ~ServidorTasa() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    unsetenv("CUADRIX_TASA_URL");
    unsetenv("CUADRIX_TASA_CA");
  }

  ServidorTasa(const ServidorTasa&) = delete;
  ServidorTasa& operator=(const ServidorTasa&) = delete;

  void responder(const std::string& estado, const std::string& cuerpo) {
    escribir(web / "respuesta", estado + "\n" + cuerpo);
  }
  std::string pedidos() { return leer(web / "pedidos.txt"); }
};

}  // namespace prueba
#endif
