// The window functions over the local server and the system's browser. The
// program's pages and each template's folder are served on 127.0.0.1
// (servidor.h); a Chromium-family browser shows them as an app window. Page
// calls arrive as POSTs; what the program asks of the page (moves, scripts,
// questions, closing) goes to it as server-sent events, and the values of
// scripts come back as calls of the bridge script's own ("__valor"). The run
// lasts while the browser does: it ends when the browser process has ended
// and no page is connected, or when no page has been connected for 10 s (a
// reload reconnects well within that).
//
// What a browser window does not do as the GTK one does: the window's title is
// the page's, its first background is the browser's until the page paints, it
// has no minimum size, no icon of the program's own and no native file
// dialog (the page's file input sends the package instead); al_frente can only
// ask the page to take the focus. A question is a dialog of the desktop's own
// (pregunta.h), never one drawn in the page: a page could answer that itself.
// A page that moves the window to an address outside the program goes
// nowhere: the browser reaches only the program's own ports, and when the
// program started the browser itself it also stops every such move before it
// leaves (guardia.h), so the page stays. A browser named by CUADRIX_NAVEGADOR
// gets none of this: there a move shows the browser's error page, nothing is
// sent, and with no page of the program's left the run ends 10 s later.
//
// On Windows the browser is Microsoft Edge, else Google Chrome, found where
// Windows says they are (never the default browser), tied to the program by
// a job object; its profile and the entry page live under the local
// application data. The guard is off there (guardia_windows.cpp). The
// clipboard is the system's own, the taskbar identity is set, the questions
// are the program's own Windows dialogs, the end of the user's session ends
// the run as a signal does, and a last write that fails after the browser
// has gone is told in a dialog that offers to try again.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "comun/archivo.h"
#include "comun/casa.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
#include "plataforma/navegador/direcciones.h"
#include "plataforma/navegador/frente_navegador.h"
#include "plataforma/navegador/guardia.h"
#include "plataforma/navegador/pregunta.h"
#include "plataforma/navegador/proceso.h"
#include "plataforma/navegador/servidor.h"
#ifdef _WIN32
#include "plataforma/navegador/lugares_windows.h"
#include "plataforma/windows/escritorio_windows.h"
#endif

namespace plataforma {
namespace nav {

namespace {

using reloj = std::chrono::steady_clock;

// How long the window may be without a connected page before the run ends.
constexpr auto SIN_PAGINA = std::chrono::seconds(10);

Ventana AJUSTES;
std::shared_ptr<navegador::Servidor> SERVIDOR;
pid_t NAVEGADOR = -1;
std::string ENTRADA;  // the entry page's file, removed at the end
navegador::Guardia GUARDIA;  // keeps the window on the program's pages
std::atomic<bool> VIVA{false};
std::atomic<bool> CIERRE{false};
std::atomic<bool> INICIADO{false};

std::mutex M;  // everything below
std::condition_variable CV;
bool CERRANDO = false;    // the close path runs
bool CERRAR_YA = false;   // the last write is done: the window may go
bool SENAL = false;       // a signal asked the program to end
bool CONECTADA = false;   // a page has been connected at least once
// After a move, pushes wait for the next page (its event stream, or the word
// of a page that only changed its fragment): the leaving page would lose them.
bool ESPERANDO_PAGINA = true;  // true until the first page connects
std::vector<std::pair<std::string, json>> EN_ESPERA;
// The address of the last move until a page says it shows it ("__listo"):
// sent again to every page that connects, since the page the move was sent
// to may not have been connected yet (a page that is the address already
// only answers).
std::string PENDIENTE;
struct Espera {
  bool listo = false;
  json valor;
  std::string error;
};
std::map<std::uint64_t, std::shared_ptr<Espera>> EVALUACIONES;
std::uint64_t SIGUIENTE = 1;

#ifdef _WIN32
// The program's own folder in the local application data.
std::string carpeta_propia() { return navegador::datos_locales() + "\\Cuadrix"; }
#else
std::string carpeta_cache() {
  const char* x = std::getenv("XDG_CACHE_HOME");
  if (x && *x == '/') return x;
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.cache";
}

std::string carpeta_propia() { return carpeta_cache() + "/cuadrix"; }
#endif

// The browser profile of this home folder.
std::string perfil() {
#ifdef _WIN32
  return navegador::perfil_windows(navegador::datos_locales(), comun::carpetas().casa);
#else
  return navegador::perfil_de(carpeta_cache(), comun::carpetas().casa);
#endif
}

std::string canonica(const std::string& carpeta) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(comun::ruta_fs(carpeta), ec);
  return ec ? carpeta : comun::texto_ruta(p);
}

navegador::Origenes origenes() {
  navegador::Origenes r;
  if (!SERVIDOR) return r;
  r.push_back({"", canonica(AJUSTES.web), navegador::puerto(*SERVIDOR)});
  if (AJUSTES.plantillas)
    for (auto& [id, carpeta] : AJUSTES.plantillas())
      r.push_back({id, canonica(carpeta), navegador::puerto_de(*SERVIDOR, id)});
  return r;
}

// Sends an event to the page now, or keeps it for the next page while a move
// is under way. Called with M held.
void empujar_bloqueado(const std::string& evento, const json& datos) {
  if (!SERVIDOR) return;
  if (ESPERANDO_PAGINA && evento != "cargar" && evento != "cerrar") {
    EN_ESPERA.emplace_back(evento, datos);
    return;
  }
  navegador::empujar(*SERVIDOR, evento, datos);
}

void empujar(const std::string& evento, const json& datos) {
  std::lock_guard<std::mutex> l(M);
  empujar_bloqueado(evento, datos);
}

// A page is there to take the events kept during a move.
void pagina_lista() {
  std::lock_guard<std::mutex> l(M);
  ESPERANDO_PAGINA = false;
  for (auto& [e, d] : EN_ESPERA) navegador::empujar(*SERVIDOR, e, d);
  EN_ESPERA.clear();
}

// The bridge script's own calls: "__valor" [id, {"r": v} | {"x": text}], a
// script's value; "__listo", the page moved within itself; "__plantilla", the
// calling page's template id; "__enlace" [uri], a link the user followed (or a
// new window the page opened) to another site, which the program handles as
// the GTK window does: it asks before the desktop opens it. Every other call
// goes to the program, with the document only when the window may show it.
json atender(const json& llamada, const std::string& documento) {
  if (llamada.is_array() && !llamada.empty() && llamada[0].is_string()) {
    const std::string& op = llamada[0].get_ref<const std::string&>();
    if (op == "__valor") {
      if (llamada.size() != 3 || !llamada[1].is_number_unsigned() || !llamada[2].is_object())
        return {{"x", "Valor no válido."}};
      std::lock_guard<std::mutex> l(M);
      auto e = EVALUACIONES.find(llamada[1].get<std::uint64_t>());
      if (e != EVALUACIONES.end() && !e->second->listo) {
        const json& v = llamada[2];
        if (v.contains("x"))
          e->second->error = v["x"].is_string() ? v["x"].get<std::string>() : std::string("fallo desconocido");
        else
          e->second->valor = v.value("r", json(nullptr));
        e->second->listo = true;
        CV.notify_all();
      }
      return {{"r", nullptr}};
    }
    if (op == "__listo") {
      {
        std::lock_guard<std::mutex> l(M);
        PENDIENTE.clear();
      }
      pagina_lista();
      return {{"r", nullptr}};
    }
    if (op == "__enlace") {
      if (llamada.size() != 2 || !llamada[1].is_string()) return {{"x", "Enlace no válido."}};
      if (documento.empty() || !AJUSTES.permitida || !AJUSTES.permitida(documento))
        return {{"x", "Llamada no permitida."}};
      if (AJUSTES.enlace)
        std::thread(AJUSTES.enlace, llamada[1].get<std::string>(), documento).detach();
      return {{"r", nullptr}};
    }
    if (op == "__plantilla") {
      std::string id = documento.empty() ? "" : navegador::plantilla_de(documento, origenes());
      return id.empty() ? json{{"x", "No sé de qué plantilla es esta página."}} : json{{"r", id}};
    }
  }
  bool permitida = !documento.empty() && AJUSTES.permitida && AJUSTES.permitida(documento);
  if (!AJUSTES.atender) return {{"x", "Llamada no permitida."}};
  return AJUSTES.atender(llamada, permitida ? documento : "");
}

void al_cambiar_flujos(int abiertos) {
  static int antes = 0;
  bool nuevo;
  std::string mover;
  {
    std::lock_guard<std::mutex> l(M);
    nuevo = abiertos > antes;
    antes = abiertos;
    if (abiertos > 0) CONECTADA = true;
    mover = PENDIENTE;
    CV.notify_all();
  }
  if (!nuevo) return;
  if (mover.empty())
    pagina_lista();
  else if (SERVIDOR)
    navegador::empujar(*SERVIDOR, "cargar", {{"url", mover}});
}

// The browser to start: CUADRIX_NAVEGADOR (given only the address), else the
// first of the Chromium family found. Empty when there is none.
struct Programa {
  std::string ruta;
  bool propio = false;  // named by CUADRIX_NAVEGADOR
};

Programa buscar_navegador() {
  const char* propio = std::getenv("CUADRIX_NAVEGADOR");
  if (propio && *propio) return {navegador::buscar_programa(propio), true};
#ifdef _WIN32
  for (const auto& r : navegador::candidatos_windows(navegador::lugares_windows()))
    if (!navegador::buscar_programa(r).empty()) return {r, false};
#else
  for (const char* n : {"chromium", "google-chrome", "microsoft-edge"}) {
    std::string r = navegador::buscar_programa(n);
    if (!r.empty()) return {r, false};
  }
#endif
  return {};
}

// Waits for the evaluation `e` while the window lives, at most `ms` (forever
// when negative). Called with `l` held on M.
bool esperar(std::unique_lock<std::mutex>& l, const std::shared_ptr<Espera>& e, int ms) {
  auto limite = reloj::now() + std::chrono::milliseconds(ms);
  while (!e->listo) {
    if (!VIVA) {
      e->error = "La ventana ya se cerró.";
      return true;
    }
    if (ms >= 0 && reloj::now() >= limite) return false;
    CV.wait_for(l, std::chrono::milliseconds(100));
  }
  return true;
}

json evaluar_con(const std::string& js, int espera_ms) {
  if (!VIVA) throw std::runtime_error("No hay ventana.");
  auto e = std::make_shared<Espera>();
  std::unique_lock<std::mutex> l(M);
  std::uint64_t id = SIGUIENTE++;
  EVALUACIONES[id] = e;
  empujar_bloqueado("evaluar", {{"id", id}, {"js", js}});
  bool a_tiempo = esperar(l, e, espera_ms);
  EVALUACIONES.erase(id);
  if (!a_tiempo) throw std::runtime_error("La página no respondió a tiempo.");
  if (!e->error.empty()) throw std::runtime_error(e->error);
  return e->valor;
}

#ifdef _WIN32
// What the dialog at the very end says when the last write failed.
std::string texto_sin_guardar(const std::vector<std::string>& nombres) {
  std::string lista;
  for (const auto& n : nombres) lista += (lista.empty() ? "" : ", ") + n;
  return "No pude guardar los últimos cambios de: " + lista +
         ". Si el Excel está abierto en otro programa, ciérralo y elige Reintentar. Si cierras sin guardar, esos "
         "cambios quedan en una copia aparte en la carpeta Respaldos, no en el Excel; al abrir Cuadrix otra vez te "
         "digo dónde.";
}
#endif

// The close the page or the program asked for (cerrar_ventana): asks as the
// GTK window does, on a thread of its own.
void cerrar_pedido() {
  bool senal;
  {
    std::lock_guard<std::mutex> l(M);
    senal = SENAL;
  }
  bool seguir = true;
  try {
    seguir = senal || !AJUSTES.dejar_cerrar || AJUSTES.dejar_cerrar();
  } catch (const std::exception&) {
  }
  if (seguir && AJUSTES.antes_de_cerrar) {
    std::vector<std::string> sin_guardar;
    try {
      sin_guardar = AJUSTES.antes_de_cerrar();
    } catch (const std::exception& e) {
      sin_guardar = {e.what()};
    }
    if (!sin_guardar.empty() && !senal) {
      std::string lista;
      for (const auto& n : sin_guardar) lista += (lista.empty() ? "" : ", ") + n;
      seguir = preguntar("Cambios sin guardar",
                         "No pude guardar los últimos cambios de: " + lista +
                             ". Si el Excel está abierto en otro programa, ciérralo y vuelve: se guardará solo. "
                             "Si cierras ahora, esos cambios quedan en una copia aparte en la carpeta Respaldos, "
                             "no en el Excel; al abrir Cuadrix otra vez te digo dónde.",
                         "Cerrar sin guardar", "Volver");
    }
  }
  std::lock_guard<std::mutex> l(M);
  if (seguir) CERRAR_YA = true;
  CERRANDO = false;
  CV.notify_all();
}

}  // namespace

#ifdef _WIN32
// Edge's window belongs to Edge's process: the identity names this process
// only (its own windows and dialogs).
void identidad(const std::string&) { plataforma::identidad_windows(); }
#else
void identidad(const std::string&) {}
#endif

bool iniciar(int&, char**&) {
  Programa p = buscar_navegador();
  if (p.ruta.empty()) {
    const char* propio = std::getenv("CUADRIX_NAVEGADOR");
    if (propio && *propio)
      std::fprintf(stderr,
                   "No encuentro el navegador que nombra CUADRIX_NAVEGADOR («%s»): pon la ruta de un "
                   "programa que se pueda ejecutar.\n",
                   propio);
    else
#ifdef _WIN32
    {
      const char* texto =
          "No encuentro Microsoft Edge ni Google Chrome para mostrar Cuadrix. Instala uno de los dos, o pon en la "
          "variable CUADRIX_NAVEGADOR la ruta del navegador (recibe la dirección que debe abrir).";
      if (plataforma::sin_consola())
        plataforma::aviso("Cuadrix", texto);
      else
        std::fprintf(stderr, "%s\n", texto);
    }
#else
      std::fprintf(stderr,
                   "No encuentro un navegador para mostrar Cuadrix: busqué chromium, google-chrome y "
                   "microsoft-edge. Instala uno, o pon en la variable CUADRIX_NAVEGADOR la ruta del "
                   "navegador (recibe la dirección que debe abrir).\n");
#endif
    return false;
  }
#ifndef _WIN32
  // As the GTK front end does when it connects: the desktop's locale. (On
  // Windows the C runtime's locale stays "C": a Spanish one would bring the
  // decimal comma into every number the program writes.)
  std::setlocale(LC_ALL, "");
#endif
  INICIADO = true;
  return true;
}

void crear_ventana(const Ventana& v) {
  AJUSTES = v;
  navegador::Ajustes a;
  a.web = v.web;
  a.plantillas = v.plantillas;
  a.atender = atender;
  a.aparte = v.aparte;
  a.aparte.push_back("__valor");
  a.aparte.push_back("__listo");
  a.guiones = v.guiones;
  a.estilo = v.estilo;
  a.politica = navegador::politica_http(v.politica);
  a.al_cambiar_flujos = al_cambiar_flujos;
  SERVIDOR = navegador::iniciar(std::move(a));

  std::string destino = navegador::direccion_http(v.url, origenes());
  std::string prefijo = "http://127.0.0.1:" + std::to_string(navegador::puerto(*SERVIDOR));
  destino = destino.rfind(prefijo, 0) == 0 ? destino.substr(prefijo.size()) : "/index.html";
  ENTRADA = navegador::archivo_de_entrada(*SERVIDOR, comun::unir(carpeta_propia(), "entrada"), destino);
  std::string uri = comun::uri_de_archivo(ENTRADA);

  Programa p = buscar_navegador();
  std::vector<std::string> args;
  int tubo = -1;
  if (p.propio) {
    args = {p.ruta, uri};
  } else {
    std::string carpeta = perfil();
    navegador::terminar_dueno_del_perfil(carpeta);
    args = navegador::argumentos_navegador(p.ruta, uri, carpeta, comun::puerto_cerrado() ? comun::puerto_cerrado() : 9,
                                           navegador::puertos(*SERVIDOR));
    if (navegador::preparar(GUARDIA)) {
      args.push_back("--remote-debugging-pipe");
      tubo = navegador::extremo_del_navegador(GUARDIA);
    }
  }
  NAVEGADOR = navegador::lanzar_proceso(args, tubo);
  if (NAVEGADOR < 0) {
    std::fprintf(stderr, "No pude abrir el navegador %s.\n", p.ruta.c_str());
    navegador::soltar(GUARDIA);
    return;
  }
  if (tubo >= 0) {
    std::vector<int> propios = navegador::puertos(*SERVIDOR);
    navegador::vigilar(GUARDIA, [propios, uri](const std::string& url) {
      return navegador::carga_propia(url, propios, uri);
    });
  }
  VIVA = true;
}

void ejecutar(std::function<void()> al_arrancar) {
  auto pedir_fin = [] {
    std::lock_guard<std::mutex> l(M);
    SENAL = true;
    CV.notify_all();
  };
  comun::al_pedir_fin([pedir_fin](int) { pedir_fin(); });
#ifdef _WIN32
  // Logoff and shutdown end the run as a signal does.
  plataforma::vigilar_sesion(pedir_fin);
#endif
  if (al_arrancar) std::thread(std::move(al_arrancar)).detach();
  bool pedir_cierre = false;
  while (VIVA) {
    {
      std::unique_lock<std::mutex> l(M);
      CV.wait_for(l, std::chrono::milliseconds(100));
      if (CERRAR_YA) break;
      if (SENAL && !CERRANDO) {
        CERRANDO = true;
        pedir_cierre = true;
      }
      // A question on screen is answered with its "no" when a signal asks
      // the program to end.
      if (SENAL) navegador::soltar_preguntas();
    }
    if (pedir_cierre) {
      pedir_cierre = false;
      std::thread(cerrar_pedido).detach();
      continue;
    }
    bool conectada;
    {
      std::lock_guard<std::mutex> l(M);
      conectada = CONECTADA;
    }
    int abiertos = navegador::flujos_abiertos(*SERVIDOR);
    auto desde = navegador::sin_flujos_desde(*SERVIDOR);
    bool ido = navegador::terminado(NAVEGADOR);
    if (ido && abiertos == 0) break;
    if (conectada && desde && reloj::now() - *desde >= SIN_PAGINA) break;
  }
  bool escrito;
  {
    std::lock_guard<std::mutex> l(M);
    escrito = CERRAR_YA;
  }
  // The window is gone (or going): nobody can answer a question any more,
  // and scripts waiting for a value fail.
  VIVA = false;
  CV.notify_all();
  navegador::soltar_preguntas();
  if (SERVIDOR) {
    navegador::empujar(*SERVIDOR, "cerrar", json::object());
    // Calls the page sent before it went still run, then the last write.
    while (navegador::llamadas_en_curso(*SERVIDOR) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!escrito && AJUSTES.antes_de_cerrar) {
#ifndef _WIN32
    try {
      AJUSTES.antes_de_cerrar();
    } catch (const std::exception&) {
    }
#else
    std::vector<std::string> sin_guardar;
    try {
      sin_guardar = AJUSTES.antes_de_cerrar();
    } catch (const std::exception& e) {
      sin_guardar = {e.what()};
    }
    // The browser's window is gone and the program has no other: what could
    // not be written is told in a dialog of its own, which offers to try
    // again (the spreadsheet closed meanwhile) until the user lets it go.
    // Not when the session or a signal ends the run: nobody is there.
    bool senal;
    {
      std::lock_guard<std::mutex> l(M);
      senal = SENAL;
    }
    // A run whose output is captured (a console, a test) has it told there.
    while (!sin_guardar.empty() && !senal && plataforma::sin_consola() &&
           plataforma::dialogo("Cambios sin guardar", texto_sin_guardar(sin_guardar), "_Reintentar",
                               "_Cerrar sin guardar")) {
      try {
        sin_guardar = AJUSTES.antes_de_cerrar();
      } catch (const std::exception& e) {
        sin_guardar = {e.what()};
      }
      std::lock_guard<std::mutex> l(M);
      senal = SENAL;
    }
#endif
  }
  navegador::terminar(NAVEGADOR);
  navegador::soltar(GUARDIA);
  if (SERVIDOR) navegador::parar(*SERVIDOR);
  if (!ENTRADA.empty()) comun::quitar(ENTRADA);
}

void cargar(const std::string& url) {
  if (!VIVA) return;
  if (AJUSTES.permitida && !AJUSTES.permitida(url)) return;
  // A template installed since the start gets its origin first.
  navegador::refrescar(*SERVIDOR);
  std::string http = navegador::direccion_http(url, origenes());
  if (http.empty()) return;
  std::lock_guard<std::mutex> l(M);
  ESPERANDO_PAGINA = true;
  PENDIENTE = http;
  empujar_bloqueado("cargar", {{"url", http}});
}

void cerrar_ventana() {
  CIERRE = true;
  if (!VIVA) return;
  {
    std::lock_guard<std::mutex> l(M);
    if (CERRANDO || CERRAR_YA) return;
    CERRANDO = true;
  }
  std::thread(cerrar_pedido).detach();
}

void al_frente() {
  if (VIVA) empujar("al_frente", json::object());
}

void lanzar(const std::string& js) {
  if (VIVA) empujar("lanzar", {{"js", js}});
}

json evaluar(const std::string& js, int espera_ms) { return evaluar_con(js, espera_ms); }

Eleccion elegir_archivo(const std::string&, const std::vector<Filtro>&) {
  return {{}, "Esta ventana no tiene diálogo de archivos: arrastra el paquete .zip a la ventana o usa el botón "
              "para elegirlo."};
}

bool preguntar(const std::string& titulo, const std::string& texto, const std::string& si, const std::string& no) {
  if (!INICIADO) return true;
  if (!VIVA) return false;
  {
    std::lock_guard<std::mutex> l(M);
    if (SENAL) return false;
  }
  return navegador::preguntar_aparte(titulo, texto, si, no);
}

std::string copiar(const std::string& texto) {
#ifdef _WIN32
  // The system's clipboard needs no page.
  return plataforma::copiar_texto(texto);
#else
  if (!VIVA) return "No hay portapapeles: el programa corre sin ventana.";
  try {
    evaluar_con("navigator.clipboard.writeText(" + json(texto).dump() + ").then(function () { return true; })",
                10000);
    return "";
  } catch (const std::exception& e) {
    return std::string("No pude poner el texto en el portapapeles: ") + e.what();
  }
#endif
}

std::string tomar_movimiento() { return ""; }

bool cierre_pedido() { return CIERRE; }

}  // namespace nav

const Frente& frente_navegador() {
  static const Frente f{"navegador",
                        nav::identidad,
                        nav::iniciar,
                        nav::crear_ventana,
                        nav::ejecutar,
                        nav::cargar,
                        nav::cerrar_ventana,
                        nav::al_frente,
                        nav::lanzar,
                        nav::evaluar,
                        nav::elegir_archivo,
                        nav::preguntar,
                        nav::copiar,
                        nav::tomar_movimiento,
                        nav::cierre_pedido};
  return f;
}

}  // namespace plataforma
