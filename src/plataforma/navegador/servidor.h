// The local HTTP server of the browser front end: the program's pages from one
// origin, each catalogued template's folder from an origin of its own (a port
// of its own on 127.0.0.1), the bridge as POSTs and the pushes as server-sent
// events. Nobody reaches anything without the cookie that the per-run secret
// is traded for, and every request must name this server in its Host.
//
//   iniciar(ajustes)                 starts listening; the running server
//   parar(s)                         ends every stream and stops listening (also on destruction)
//   puerto(s), puerto_de(s, id)      the main origin's port; a template's port (0: none)
//   puertos(s)                       every port the server holds (for the browser's proxy rules)
//   secreto(s)                       the per-run secret (only for the entry page and tests)
//   refrescar(s)                     asks for the templates again: new ones get an origin
//   archivo_de_entrada(s, carpeta, destino)  writes the page that hands the secret over
//   empujar(s, evento, datos)        one event to every open event stream
//   flujos_abiertos(s), sin_flujos_desde(s)  the open streams, and since when there are none
//   llamadas_en_curso(s)             bridge calls received and not yet answered
//
// Paths the server answers on every origin (anything else is a file):
//   GET  /__entrar?s=<secreto>   main origin, once: sets the cookie and a page that moves on to
//                                `destino` (a move of its own, so that the cookie goes along)
//   POST /__cuadrix/llamada       a bridge call: the JSON array, Origin of this origin,
//                                 Content-Type application/json, and the header
//                                 X-Cuadrix-Documento with the calling page's path
//   GET  /__cuadrix/eventos       the event stream
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comun/json.h"

namespace navegador {

struct Ajustes {
  // The program's own pages (a folder), served from the main origin.
  std::string web;
  // The catalogued templates: id and folder (links resolved); asked at the
  // start and again by refrescar().
  std::function<std::vector<std::pair<std::string, std::string>>()> plantillas;
  // Answers one bridge call ([op, arg...]) with {"r": reply} or {"x": failure}
  // for the document whose file: address is given: the served page that made
  // the call, inside the folder of the origin the call came to.
  std::function<json(const json& llamada, const std::string& documento)> atender;
  // Operations that may wait long (the network, the user): each runs at once
  // on its request's own thread instead of waiting its turn.
  std::vector<std::string> aparte;
  std::vector<std::string> guiones;  // scripts every served HTML page runs first, in order
  std::string estilo;                // one style sheet every HTML page gets first
  std::string politica;              // Content-Security-Policy of every response
  std::size_t max_cuerpo = 64 << 20;  // bound of a request's body; past it: 413
  // Origins opened at the start with no folder, given to the templates that
  // come later in the run: their ports are known when the browser starts,
  // whose proxy rules let it reach only the ports it is told of.
  int reservas = 8;
  std::chrono::milliseconds latido{15000};  // a comment on each quiet event stream this often
  // Called with the number of open event streams each time it changes (on a
  // server thread; keep it short).
  std::function<void(int abiertos)> al_cambiar_flujos;
};

struct Servidor;

// Starts the main origin and one origin per template, each on a port the
// system picks on 127.0.0.1, each served by a thread pool of its own. Throws
// std::runtime_error when a port cannot be had or the secret cannot be made.
std::shared_ptr<Servidor> iniciar(Ajustes ajustes);

// Ends every event stream and stops every origin, waiting for the requests in
// progress. Idempotent; the server's destruction does it too.
void parar(Servidor& s);

// The main origin's port.
int puerto(const Servidor& s);

// The port of the template `id`'s origin; 0 when it has none.
int puerto_de(const Servidor& s, const std::string& id);

// Every port the server listens on: the main origin's, each template's and
// each spare origin's (those a template installed later in the run gets).
// Fixed from the start as long as the spares last.
std::vector<int> puertos(const Servidor& s);

// The per-run secret (64 hex digits).
const std::string& secreto(const Servidor& s);

// Asks Ajustes::plantillas again: a new template gets an origin of its own (a
// spare one while there are spares, else a new port), a template whose folder
// moved keeps its port with the new folder, a template no longer listed loses
// its origin.
void refrescar(Servidor& s);

// Writes `<carpeta>/cuadrix-<puerto>.html`, readable by the user only (0600,
// put in place whole), a page that sends the browser to the main origin's
// /__entrar with the secret; the server then sends it on to `destino` (a path
// of the main origin, fragment allowed). Answers the file's path. Throws
// std::runtime_error when the file cannot be written.
std::string archivo_de_entrada(Servidor& s, const std::string& carpeta,
                               const std::string& destino = "/index.html");

// Sends one event (`evento`, `datos` as its compact JSON line) to every open
// event stream, whatever origin it came from.
void empujar(Servidor& s, const std::string& evento, const json& datos);

// The number of event streams open now. A stream whose page has gone is seen
// closed within about a second (its connection is looked at every second).
int flujos_abiertos(const Servidor& s);

// When the last open stream closed (or the server started, if none ever
// opened); nullopt while one is open.
std::optional<std::chrono::steady_clock::time_point> sin_flujos_desde(const Servidor& s);

// The bridge calls received and not answered yet: running, or waiting for
// their turn behind another.
int llamadas_en_curso(const Servidor& s);

}  // namespace navegador
