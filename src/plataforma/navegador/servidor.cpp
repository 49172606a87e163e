#include "plataforma/navegador/servidor.h"

#include <sys/stat.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "comun/archivo.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "plataforma/navegador/acceso.h"
#include "plataforma/navegador/archivos.h"

namespace navegador {

namespace fs = std::filesystem;

// One origin: a port of its own and the folder it serves.
struct Origen {
  bool principal = false;  // the program's own pages; set before it listens
  std::string id;          // the template's ("" for the program's pages or a spare); under Servidor::mx
  std::string carpeta;     // absolute, links resolved ("" for a spare); read and changed under Servidor::mx
  int puerto = 0;
  bool retirado = false;  // no longer catalogued: its streams end (under Servidor::mx)
  httplib::Server srv;
  std::thread hilo;
};

// One open event stream and the events waiting to be written to it.
struct Flujo {
  Origen* origen;
  std::deque<std::string> pendientes;
  bool saludado = false;
};

struct Servidor {
  Ajustes aj;
  std::string secreto;  // in the entry page's address, traded once
  std::string testigo;  // the cookie's value, known only after the trade
  std::string nombre_galleta;
  std::atomic<bool> entregado{false};
  std::atomic<bool> parado{false};

  mutable std::mutex mx;  // everything below
  std::condition_variable cambio;
  bool parando = false;
  std::string destino = "/index.html";
  std::unique_ptr<Origen> principal;
  std::map<std::string, std::unique_ptr<Origen>> plantillas;
  std::vector<std::unique_ptr<Origen>> retirados;  // stopped; joined by parar()
  std::vector<std::unique_ptr<Origen>> libres;     // spares, listening, serving nothing
  std::list<std::shared_ptr<Flujo>> flujos;
  std::chrono::steady_clock::time_point sin_flujos = std::chrono::steady_clock::now();

  // Bridge calls take their turn in the order they came.
  std::mutex mx_turno;
  std::condition_variable cv_turno;
  std::uint64_t siguiente = 0, atendido = 0;
  std::atomic<int> en_curso{0};

  ~Servidor() { parar(*this); }
};

namespace {

const char* const TEXTO = "text/plain; charset=utf-8";

void negar(httplib::Response& res, int estado, const char* texto) {
  res.status = estado;
  res.set_content(texto, TEXTO);
}

std::string carpeta_de(const Servidor& s, const Origen& o) {
  std::lock_guard<std::mutex> l(s.mx);
  return o.carpeta;
}

// The calling page's file, from the path the bridge script sends, inside the
// folder of the origin the call came to: never a folder of the caller's choice.
std::string documento_de(const Servidor& s, const Origen& o, const httplib::Request& req) {
  if (req.get_header_value_count("X-Cuadrix-Documento") != 1) return "";
  auto ruta = decodificar_ruta(req.get_header_value("X-Cuadrix-Documento"));
  std::string carpeta = carpeta_de(s, o);
  if (!ruta || carpeta.empty()) return "";
  std::string real = ruta_servible(carpeta, *ruta);
  if (real.empty() || !es_pagina(real)) return "";
  return comun::uri_de_archivo(real);
}

// Host, cookie, Origin and body type, before anything is read or run.
httplib::Server::HandlerResponse filtrar(Servidor& s, Origen& o, const httplib::Request& req,
                                         httplib::Response& res) {
  using R = httplib::Server::HandlerResponse;
  if (req.get_header_value_count("Host") != 1 || !host_valido(req.get_header_value("Host"), o.puerto)) {
    negar(res, 403, "Solicitud no permitida.\n");
    return R::Handled;
  }
  if (o.principal && req.path == "/__entrar" && req.method == "GET") return R::Unhandled;
  if (req.target.find(s.secreto) != std::string::npos) {
    negar(res, 403, "Solicitud no permitida.\n");
    return R::Handled;
  }
  std::optional<std::string> g;
  if (req.get_header_value_count("Cookie") == 1) g = galleta(req.get_header_value("Cookie"), s.nombre_galleta);
  if (!g || !s.entregado || !iguales(*g, s.testigo)) {
    negar(res, 403, "Solicitud no permitida.\n");
    return R::Handled;
  }
  if (req.has_header("Origin") && !origen_valido(req.get_header_value("Origin"), o.puerto)) {
    negar(res, 403, "Solicitud no permitida.\n");
    return R::Handled;
  }
  // The library bounds a body by its Content-Length only: a body sent in
  // chunks would be read whole, however large. Pages always send a length.
  if (req.has_header("Transfer-Encoding")) {
    negar(res, 411, "Solicitud no permitida.\n");
    return R::Handled;
  }
  if (req.method == "GET" || req.method == "HEAD") return R::Unhandled;
  if (req.method != "POST" || req.path != "/__cuadrix/llamada") {
    negar(res, 405, "Solicitud no permitida.\n");
    return R::Handled;
  }
  if (!req.has_header("Origin") || !es_json(req.get_header_value("Content-Type")) ||
      documento_de(s, o, req).empty()) {
    negar(res, 403, "Solicitud no permitida.\n");
    return R::Handled;
  }
  return R::Unhandled;
}

void entrar(Servidor& s, const httplib::Request& req, httplib::Response& res) {
  bool libre = false;
  if (!iguales(req.get_param_value("s"), s.secreto) || !s.entregado.compare_exchange_strong(libre, true)) {
    negar(res, 403, "Solicitud no permitida.\n");
    return;
  }
  res.set_header("Set-Cookie", s.nombre_galleta + "=" + s.testigo + "; HttpOnly; SameSite=Strict; Path=/");
  // Not an HTTP redirect: the browser counts a redirect in a navigation that
  // began at the file: entry page as cross-site, and would not send the
  // SameSite=Strict cookie to `destino`. A move that this page makes is
  // same-site.
  std::string destino;
  {
    std::lock_guard<std::mutex> l(s.mx);
    destino = s.destino;
  }
  std::string atributo;
  for (char c : destino) {
    if (c == '&') atributo += "&amp;";
    else if (c == '"') atributo += "&quot;";
    else if (c == '<') atributo += "&lt;";
    else atributo += c;
  }
  res.status = 200;
  res.set_content("<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
                  "<meta http-equiv=\"refresh\" content=\"0;url=" + atributo + "\"><title>Cuadrix</title></head>"
                  "<body></body></html>\n",
                  "text/html; charset=utf-8");
}

json atender(Servidor& s, const json& llamada, const std::string& documento) {
  try {
    return s.aj.atender(llamada, documento);
  } catch (const std::exception& e) {
    return json{{"x", e.what()}};
  }
}

void llamada(Servidor& s, Origen& o, const httplib::Request& req, httplib::Response& res) {
  std::string documento = documento_de(s, o, req);
  if (documento.empty()) return negar(res, 403, "Solicitud no permitida.\n");
  if (req.body.size() > s.aj.max_cuerpo) return negar(res, 413, "Solicitud demasiado grande.\n");
  json r;
  json pedido;
  try {
    pedido = comun::analizar_json(req.body);
  } catch (const std::exception& e) {
    r = {{"x", std::string("Línea que no es JSON: ") + e.what()}};
  }
  if (r.is_null()) {
    ++s.en_curso;
    bool aparte = pedido.is_array() && !pedido.empty() && pedido[0].is_string() &&
                  std::find(s.aj.aparte.begin(), s.aj.aparte.end(), pedido[0].get<std::string>()) != s.aj.aparte.end();
    if (aparte) {
      r = atender(s, pedido, documento);
    } else {
      std::unique_lock<std::mutex> l(s.mx_turno);
      std::uint64_t turno = s.siguiente++;
      s.cv_turno.wait(l, [&] { return s.atendido == turno; });
      l.unlock();
      r = atender(s, pedido, documento);
      l.lock();
      ++s.atendido;
      s.cv_turno.notify_all();
    }
    --s.en_curso;
  }
  res.set_content(r.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json; charset=utf-8");
}

void avisar_flujos(Servidor& s, int n) {
  if (s.aj.al_cambiar_flujos) s.aj.al_cambiar_flujos(n);
}

void eventos(Servidor& s, Origen& o, httplib::Response& res) {
  auto f = std::make_shared<Flujo>();
  f->origen = &o;
  int n;
  {
    std::lock_guard<std::mutex> l(s.mx);
    if (s.parando || o.retirado) return negar(res, 503, "El programa se está cerrando.\n");
    s.flujos.push_back(f);
    n = static_cast<int>(s.flujos.size());
  }
  avisar_flujos(s, n);
  Servidor* ps = &s;
  res.set_chunked_content_provider(
      "text/event-stream",
      [ps, f](size_t, httplib::DataSink& sink) {
        Servidor& s = *ps;
        std::string salida;
        {
          std::unique_lock<std::mutex> l(s.mx);
          if (!f->saludado) {
            f->saludado = true;
            salida = "retry: 1000\n\n";
          } else {
            // Woken every second to see whether the page has gone (its
            // connection closed), so that a closed page is noticed at once.
            auto hasta = std::chrono::steady_clock::now() + s.aj.latido;
            while (!s.cambio.wait_until(l, std::min(hasta, std::chrono::steady_clock::now() + std::chrono::seconds(1)),
                                        [&] { return !f->pendientes.empty() || s.parando || f->origen->retirado; }) &&
                   std::chrono::steady_clock::now() < hasta) {
              l.unlock();
              bool vivo = sink.is_writable();
              l.lock();
              if (!vivo) return false;
            }
            if (s.parando || f->origen->retirado) {
              l.unlock();
              sink.done();
              return true;
            }
            if (f->pendientes.empty()) salida = ": latido\n\n";
            for (auto& e : f->pendientes) salida += e;
            f->pendientes.clear();
          }
        }
        return sink.write(salida.data(), salida.size());
      },
      [ps, f](bool) {
        Servidor& s = *ps;
        int n;
        {
          std::lock_guard<std::mutex> l(s.mx);
          s.flujos.remove(f);
          n = static_cast<int>(s.flujos.size());
          if (n == 0) s.sin_flujos = std::chrono::steady_clock::now();
        }
        avisar_flujos(s, n);
      });
}

std::string canonica(const std::string& carpeta) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(comun::ruta_fs(carpeta)), ec);
  return comun::texto_ruta(ec ? fs::absolute(comun::ruta_fs(carpeta)).lexically_normal() : p);
}

std::unique_ptr<Origen> abrir_origen(Servidor& s, bool principal, const std::string& id, const std::string& carpeta) {
  auto o = std::make_unique<Origen>();
  o->principal = principal;
  o->id = id;
  o->carpeta = carpeta.empty() ? "" : canonica(carpeta);
  Origen* po = o.get();
  Servidor* ps = &s;
  size_t hilos = principal ? 8 : 6;
  o->srv.new_task_queue = [hilos] { return new httplib::ThreadPool(hilos); };
  o->srv.set_payload_max_length(s.aj.max_cuerpo);
  std::string politica = "frame-ancestors 'none'";
  if (!s.aj.politica.empty()) politica += "; " + s.aj.politica;
  o->srv.set_default_headers({{"Content-Security-Policy", politica},
                              {"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"}});
  o->srv.set_pre_routing_handler(
      [ps, po](const httplib::Request& req, httplib::Response& res) { return filtrar(*ps, *po, req, res); });
  if (principal)
    o->srv.Get("/__entrar", [ps](const httplib::Request& req, httplib::Response& res) { entrar(*ps, req, res); });
  o->srv.Get("/__cuadrix/eventos",
             [ps, po](const httplib::Request&, httplib::Response& res) { eventos(*ps, *po, res); });
  o->srv.Post("/__cuadrix/llamada",
              [ps, po](const httplib::Request& req, httplib::Response& res) { llamada(*ps, *po, req, res); });
  o->srv.Get("/.*", [ps, po](const httplib::Request& req, httplib::Response& res) {
    std::string carpeta = carpeta_de(*ps, *po);
    std::string real = carpeta.empty() ? "" : ruta_servible(carpeta, req.path);
    std::string bytes;
    int fd = real.empty() ? -1 : comun::abrir(real, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    bool leido = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (leido) {
      bytes.resize(static_cast<size_t>(st.st_size));
      size_t hecho = 0;
      while (leido && hecho < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + hecho, bytes.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) leido = n == 0, bytes.resize(hecho);
        else hecho += static_cast<size_t>(n);
      }
    }
    if (fd >= 0) close(fd);
    if (!leido) return negar(res, 404, "No existe.\n");
    if (es_pagina(real)) bytes = inyectar(bytes, ps->aj.estilo, ps->aj.guiones);
    res.set_content(bytes, tipo_de(real));
  });
  o->puerto = o->srv.bind_to_any_port("127.0.0.1");
  if (o->puerto <= 0) throw std::runtime_error("No se pudo abrir un puerto en 127.0.0.1.");
  o->hilo = std::thread([po] { po->srv.listen_after_bind(); });
  return o;
}

void cerrar_origen(Origen& o) {
  o.srv.stop();
  if (o.hilo.joinable()) o.hilo.join();
}

}  // namespace

std::shared_ptr<Servidor> iniciar(Ajustes ajustes) {
  auto s = std::make_shared<Servidor>();
  s->aj = std::move(ajustes);
  s->secreto = secreto_nuevo();
  s->testigo = secreto_nuevo();
  auto principal = abrir_origen(*s, true, "", s->aj.web);
  s->nombre_galleta = "cuadrix_" + std::to_string(principal->puerto);
  {
    std::lock_guard<std::mutex> l(s->mx);
    s->principal = std::move(principal);
  }
  refrescar(*s);
  // The spares come after the templates of the start, which need none.
  std::vector<std::unique_ptr<Origen>> libres;
  for (int i = 0; i < s->aj.reservas; ++i) libres.push_back(abrir_origen(*s, false, "", ""));
  std::lock_guard<std::mutex> l(s->mx);
  s->libres = std::move(libres);
  return s;
}

void parar(Servidor& s) {
  if (s.parado.exchange(true)) return;
  {
    std::lock_guard<std::mutex> l(s.mx);
    s.parando = true;
  }
  s.cambio.notify_all();
  std::vector<Origen*> todos;
  {
    std::lock_guard<std::mutex> l(s.mx);
    if (s.principal) todos.push_back(s.principal.get());
    for (auto& [id, o] : s.plantillas) todos.push_back(o.get());
    for (auto& o : s.retirados) todos.push_back(o.get());
    for (auto& o : s.libres) todos.push_back(o.get());
  }
  for (Origen* o : todos) o->srv.stop();
  for (Origen* o : todos) cerrar_origen(*o);
}

int puerto(const Servidor& s) {
  std::lock_guard<std::mutex> l(s.mx);
  return s.principal ? s.principal->puerto : 0;
}

int puerto_de(const Servidor& s, const std::string& id) {
  std::lock_guard<std::mutex> l(s.mx);
  auto o = s.plantillas.find(id);
  return o == s.plantillas.end() ? 0 : o->second->puerto;
}

std::vector<int> puertos(const Servidor& s) {
  std::lock_guard<std::mutex> l(s.mx);
  std::vector<int> r;
  if (s.principal) r.push_back(s.principal->puerto);
  for (auto& [id, o] : s.plantillas) r.push_back(o->puerto);
  for (auto& o : s.libres) r.push_back(o->puerto);
  return r;
}

const std::string& secreto(const Servidor& s) { return s.secreto; }

void refrescar(Servidor& s) {
  auto lista = s.aj.plantillas ? s.aj.plantillas() : std::vector<std::pair<std::string, std::string>>{};
  std::map<std::string, std::string> nuevas;
  for (auto& [id, carpeta] : lista) nuevas.emplace(id, canonica(carpeta));
  std::vector<std::unique_ptr<Origen>> abiertos;
  {
    std::lock_guard<std::mutex> l(s.mx);
    if (s.parando) return;
    for (auto it = s.plantillas.begin(); it != s.plantillas.end();) {
      auto n = nuevas.find(it->first);
      if (n == nuevas.end()) {
        // Stopped now, joined at the end: the caller may be one of its requests.
        it->second->retirado = true;
        it->second->srv.stop();
        s.retirados.push_back(std::move(it->second));
        it = s.plantillas.erase(it);
      } else {
        it->second->carpeta = n->second;
        nuevas.erase(n);
        ++it;
      }
    }
  }
  s.cambio.notify_all();
  std::vector<std::pair<std::string, std::string>> sin_reserva;
  {
    // A spare's folder and id change under the lock its requests read them with.
    std::lock_guard<std::mutex> l(s.mx);
    for (auto& [id, carpeta] : nuevas) {
      if (s.parando) break;
      if (s.libres.empty()) {
        sin_reserva.emplace_back(id, carpeta);
        continue;
      }
      auto o = std::move(s.libres.back());
      s.libres.pop_back();
      o->id = id;
      o->carpeta = carpeta;
      s.plantillas.emplace(id, std::move(o));
    }
  }
  for (auto& [id, carpeta] : sin_reserva) abiertos.push_back(abrir_origen(s, false, id, carpeta));
  std::lock_guard<std::mutex> l(s.mx);
  for (auto& o : abiertos) {
    std::string id = o->id;
    if (s.parando) {
      s.retirados.push_back(std::move(o));
      continue;
    }
    s.plantillas.emplace(id, std::move(o));
  }
}

std::string archivo_de_entrada(Servidor& s, const std::string& carpeta, const std::string& destino) {
  if (destino.empty() || destino[0] != '/' || destino.rfind("//", 0) == 0 || destino.rfind("/\\", 0) == 0 ||
      destino.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("destino no válido: " + destino);
  {
    std::lock_guard<std::mutex> l(s.mx);
    s.destino = destino;
  }
  std::error_code ec;
  if (!fs::exists(comun::ruta_fs(carpeta), ec)) {
    fs::create_directories(comun::ruta_fs(carpeta), ec);
    fs::permissions(comun::ruta_fs(carpeta), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  std::string ruta =
      comun::texto_ruta(comun::ruta_fs(carpeta) / ("cuadrix-" + std::to_string(puerto(s)) + ".html"));
  std::string url = "http://127.0.0.1:" + std::to_string(puerto(s)) + "/__entrar?s=" + s.secreto;
  std::string pagina =
      "<!doctype html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
      "<meta name=\"referrer\" content=\"no-referrer\"><title>Cuadrix</title></head>"
      "<body><script>location.replace(\"" + url + "\");</script></body></html>\n";
#ifdef _WIN32
  // The folder is the user's own (%LOCALAPPDATA%): its access rules keep the
  // page from other users. A fresh name, then a rename over an old page.
  std::string temporal = ruta + "." + secreto_nuevo().substr(0, 12);
  int fd = comun::abrir(temporal, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("No se pudo escribir la página de entrada en " + carpeta + ".");
  bool bien = write(fd, pagina.data(), static_cast<unsigned>(pagina.size())) == static_cast<int>(pagina.size()) &&
              comun::sincronizar(fd) == 0;
  bien = close(fd) == 0 && bien;
  std::error_code movido;
  if (bien) fs::rename(comun::ruta_fs(temporal), comun::ruta_fs(ruta), movido);
  if (!bien || movido) {
    comun::quitar(temporal);
    throw std::runtime_error("No se pudo escribir la página de entrada en " + carpeta + ".");
  }
#else
  std::string temporal = ruta + ".XXXXXX";
  int fd = mkstemp(temporal.data());  // created 0600
  if (fd < 0) throw std::runtime_error("No se pudo escribir la página de entrada en " + carpeta + ".");
  bool bien = fchmod(fd, 0600) == 0 && write(fd, pagina.data(), pagina.size()) == static_cast<ssize_t>(pagina.size()) &&
              fsync(fd) == 0;
  bien = close(fd) == 0 && bien;
  if (!bien || std::rename(temporal.c_str(), ruta.c_str()) != 0) {
    unlink(temporal.c_str());
    throw std::runtime_error("No se pudo escribir la página de entrada en " + carpeta + ".");
  }
#endif
  return ruta;
}

void empujar(Servidor& s, const std::string& evento, const json& datos) {
  std::string nombre;
  for (char c : evento)
    if (c != '\r' && c != '\n') nombre += c;
  std::string linea = "event: " + nombre + "\ndata: " +
                      datos.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
  {
    std::lock_guard<std::mutex> l(s.mx);
    for (auto& f : s.flujos) f->pendientes.push_back(linea);
  }
  s.cambio.notify_all();
}

int flujos_abiertos(const Servidor& s) {
  std::lock_guard<std::mutex> l(s.mx);
  return static_cast<int>(s.flujos.size());
}

std::optional<std::chrono::steady_clock::time_point> sin_flujos_desde(const Servidor& s) {
  std::lock_guard<std::mutex> l(s.mx);
  if (!s.flujos.empty()) return std::nullopt;
  return s.sin_flujos;
}

int llamadas_en_curso(const Servidor& s) { return s.en_curso; }

}  // namespace navegador
