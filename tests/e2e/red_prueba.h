// A page that tries every way a page can reach the network, against a local
// server that counts who came: what the window lets through shows as a visit.
//
//   Servidor            listens on 127.0.0.1 (a free port) and counts connections
//   pagina_de_red(p)    an HTML view that tries each load to port p and leaves its
//                       outcomes in window.RED_LISTA (a Promise of an object, also
//                       put as JSON text in window.RED_FIN once all came) and the
//                       Content-Security-Policy reports in window.VIOLACIONES
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace prueba {

struct Servidor {
  int fd = -1;
  int puerto = 0;
  std::atomic<bool> fin{false};
  std::mutex m;
  std::vector<std::string> pedidos;  // first line of each connection ("" when none came)
  std::thread hilo;

  Servidor() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    if (bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || listen(fd, 16) != 0) return;
    getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto = ntohs(dir.sin_port);
    hilo = std::thread([this] {
      while (!fin) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        timeval t{1, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        char buf[1024];
        ssize_t n = recv(c, buf, sizeof buf, 0);
        std::string linea = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
        linea = linea.substr(0, linea.find_first_of("\r\n"));
        // Whatever was asked, a plain answer: a load that got through succeeds.
        const char* r = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\n"
                        "Content-Length: 2\r\nConnection: close\r\n\r\nok";
        send(c, r, strlen(r), MSG_NOSIGNAL);
        close(c);
        std::lock_guard<std::mutex> l(m);
        pedidos.push_back(linea);
      }
    });
  }
  std::vector<std::string> visitas() {
    std::lock_guard<std::mutex> l(m);
    return pedidos;
  }
  ~Servidor() {
    fin = true;
    if (hilo.joinable()) hilo.join();
    if (fd >= 0) close(fd);
  }
};

// Outcomes: "bloqueado" (the load failed), or what a load that got through
// gives ("cargado", "respondido", "abierto"); "sin respuesta" when neither
// came within 5 s. A frame's load event fires whether or not its content came,
// and a beacon is only queued ("pedido"): for those, and for the preconnect,
// prefetch and background image, the server's count is what tells.
inline std::string pagina_de_red(int puerto) {
  std::string p = R"(<!doctype html><html data-sin-barra><meta charset="utf-8"><title>red</title>
<style>#fondo { width: 10px; height: 10px; background-image: url(http://127.0.0.1:PUERTO/fondo.png); }</style>
<link rel="preconnect" href="http://127.0.0.1:PUERTO">
<link rel="prefetch" href="http://127.0.0.1:PUERTO/previo">
<body><div id="fondo"></div>
<script src="propio.js"></script>
<script>
window.VIOLACIONES = [];
document.addEventListener('securitypolicyviolation', function (e) { VIOLACIONES.push(e.violatedDirective + ' ' + e.blockedURI); });
window.RED_LISTA = (function () {
  var base = '127.0.0.1:PUERTO', h = 'http://' + base, s = 'https://' + base;
  function tope(p) { return Promise.race([p, new Promise(function (r) { setTimeout(function () { r('sin respuesta'); }, 5000); })]); }
  function carga(tag, props, padre) {
    return new Promise(function (r) {
      var e = document.createElement(tag);
      for (var k in props) e[k] = props[k];
      e.onload = function () { r('cargado'); };
      e.onerror = function () { r('bloqueado'); };
      (padre || document.head).appendChild(e);
    });
  }
  function pedido(p) { return p.then(function () { return 'respondido'; }, function () { return 'bloqueado'; }); }
  function abre(mk) {
    return new Promise(function (r) {
      try { var o = mk(); o.onopen = function () { r('abierto'); }; o.onerror = function () { r('bloqueado'); }; }
      catch (e) { r('bloqueado'); }
    });
  }
  function xhr(url) {
    return new Promise(function (r) {
      var x = new XMLHttpRequest();
      x.onload = function () { r('respondido'); };
      x.onerror = function () { r('bloqueado'); };
      try { x.open('GET', url); x.send(); } catch (e) { r('bloqueado'); }
    });
  }
  var pruebas = {
    script_http: function () { return carga('script', { src: h + '/s.js' }); },
    script_https: function () { return carga('script', { src: s + '/s.js' }); },
    estilo: function () { return carga('link', { rel: 'stylesheet', href: h + '/e.css' }); },
    imagen: function () { return carga('img', { src: h + '/i.png' }, document.body); },
    imagen_https: function () { return carga('img', { src: s + '/i.png' }, document.body); },
    fuente: function () { return pedido(new FontFace('f', 'url(' + h + '/f.woff)').load()); },
    marco: function () { return carga('iframe', { src: h + '/m.html' }, document.body); },
    marco_https: function () { return carga('iframe', { src: s + '/m.html' }, document.body); },
    fetch_http: function () { return pedido(fetch(h + '/f')); },
    fetch_https: function () { return pedido(fetch(s + '/f')); },
    fetch_post: function () { return pedido(fetch(h + '/p', { method: 'POST', body: 'filas', mode: 'no-cors' })); },
    xhr_http: function () { return xhr(h + '/x'); },
    xhr_https: function () { return xhr(s + '/x'); },
    websocket_ws: function () { return abre(function () { return new WebSocket('ws://' + base + '/w'); }); },
    websocket_wss: function () { return abre(function () { return new WebSocket('wss://' + base + '/w'); }); },
    eventsource: function () { return abre(function () { return new EventSource(h + '/e'); }); },
    eventsource_https: function () { return abre(function () { return new EventSource(s + '/e'); }); },
    beacon: function () { try { navigator.sendBeacon(h + '/b', 'x'); return 'pedido'; } catch (e) { return 'bloqueado'; } },
    // What a self-contained view needs still works.
    imagen_data: function () { return carga('img', { src: 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7' }, document.body); },
    script_propio: function () { return window.PROPIO === 1 ? 'cargado' : 'bloqueado'; },
    estilo_en_linea: function () { return getComputedStyle(document.getElementById('fondo')).width === '10px' ? 'cargado' : 'bloqueado'; }
  };
  var nombres = Object.keys(pruebas), r = {};
  return Promise.all(nombres.map(function (n) {
    return tope(Promise.resolve().then(pruebas[n])).then(function (v) { r[n] = v; });
  })).then(function () { window.RED_FIN = JSON.stringify(r); return r; });
})();
</script>)";
  for (size_t i; (i = p.find("PUERTO")) != std::string::npos;) p.replace(i, 6, std::to_string(puerto));
  return p;
}

}  // namespace prueba
