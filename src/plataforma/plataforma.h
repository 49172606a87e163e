// The platform layer: the one window with its web view, the bridge's transport,
// the clipboard, the file dialog and the desktop shell. Everything that touches
// GTK, WebKit or GIO lives behind these functions, so that another platform's
// layer can be written beside this one without touching the rest.
//
//   identidad(nombre)            program class and name, before any window exists
//   iniciar(argc, argv)          connects to the display; false when there is none
//   crear_ventana(v)             creates the window (main thread, once)
//   ejecutar(al_arrancar)        runs the event loop until the window closes
//   cargar(url)                  moves the window to an address (any thread; returns at once)
//   cerrar_ventana()             asks the window to close, as its close button does (any thread)
//   al_frente()                  brings the window to the front (any thread)
//   evaluar(js, espera_ms)       a script's value in the current page (not on the main thread)
//   lanzar(js)                   runs a script in the page shown, without waiting (any thread)
//   elegir_archivo(titulo, f)    the native open-file dialog (not on the main thread)
//   preguntar(titulo, texto, si, no)  a yes/no question of the program's own (not on the main thread)
//   copiar(texto)                puts a text on the clipboard (any thread)
//   abrir_uri(uri)               the desktop opens a file, folder or link (any thread)
//   abrir_en_navegador(uri)      the default web browser opens an address
//   windows_en_claro()           the desktop's colour scheme is light
//   tomar_movimiento(), cierre_pedido()   what a call asked of a window that does not exist
//                                (the headless bridge driver reports it)
//   Frente, usar(f)              the front end's table of the window functions, chosen at start
//
// The window functions are answered by one front end, chosen at run time: each
// front end fills a Frente (a table of plain function pointers) and the start
// picks one with usar(). The desktop functions (abrir_uri, abrir_en_navegador,
// windows_en_claro) need no window and are shared by every front end.
//
// On Windows the desktop functions are Win32's (windows/: ShellExecuteExW, the
// registry's AppsUseLightTheme) and the browser front end is the only one;
// what only Windows has (the taskbar identity, message boxes, the end of the
// user's session) is in windows/escritorio_windows.h.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "comun/json.h"

namespace plataforma {

// Settings of the one window.
struct Ventana {
  std::string titulo;
  std::string url;    // first address
  std::string color;  // background before the first paint, "#RRGGBB"
  int ancho = 0, alto = 0, min_ancho = 0, min_alto = 0;
  bool depurar = false;  // developer tools and the inspector
  // Whether the window may show `uri`; every other address is refused. Asked
  // at each move, on the main thread, so it must answer without waiting for a
  // page call. Without it no page is shown.
  std::function<bool(const std::string& uri)> permitida;
  // Whether a refused move goes to the desktop instead: `seguido` when the
  // user followed a link or a page opened a new window, `gesto` when the
  // user's own click or key started it. Without it nothing does.
  std::function<bool(const std::string& uri, bool seguido, bool gesto)> al_escritorio;
  // The Content-Security-Policy every page gets, as if it came with the page
  // ("" none). Behind it a content filter, always on, blocks every load that
  // is not file:, data:, blob: or about:.
  std::string politica;
  // Scripts added to the main frame of every page at document start, in order,
  // and one style sheet that the page's own styles can override.
  std::vector<std::string> guiones;
  std::string estilo;
  // The window's icon, as PNG files of several sizes (the desktop picks one);
  // without any, the icon theme's "com.orvana.Cuadrix".
  std::vector<std::string> iconos;
  // Name of the script message handler the bridge script posts to, and the key
  // every message must carry; messages without it are refused. The bridge
  // script greets the window once at its document's start, and that document
  // is the one shown until the window commits to another page.
  std::string manejador;
  std::string clave;
  // Answers one page call ([op, arg...]) with {"r": reply} or {"x": failure}.
  // `documento` is the address the calling document had at its start (its
  // later history changes do not count), or "" when that document is not the
  // one the window shows (the window moved on) or is no page the window may
  // show. Runs on the bridge worker thread, one call at a time, in the order
  // the calls came.
  std::function<json(const json& llamada, const std::string& documento)> atender;
  // A web or mail link the user followed, or opened as a new window, in the
  // document shown, whose address at its start is `documento`. Runs on a
  // thread of its own (it may ask the user). Without it the desktop opens the
  // link at once.
  std::function<void(const std::string& uri, const std::string& documento)> enlace;
  // Operations that wait on the network or on the user: each call of these
  // runs on a thread of its own, so that it does not hold the other calls back.
  std::vector<std::string> aparte;
  // Runs on the bridge worker, the loop still running, when the window is
  // asked to close (its close button or cerrar_ventana): the last chance to
  // save. It answers the names of what could not be saved; when there are any
  // the window asks whether to go back or close without saving (not when a
  // signal asked the program to end: see ejecutar). Without it the window
  // closes at once.
  std::function<std::vector<std::string>()> antes_de_cerrar;
  // Runs on the bridge worker when the user asks the window to close (its
  // close button or cerrar_ventana), before antes_de_cerrar. It may ask the
  // user; false keeps the window open, with nothing written or asked besides.
  // A close that may not wait for the user (a signal) does not run it.
  std::function<bool()> dejar_cerrar;
  // For a front end that serves the pages itself (the browser's): the folder
  // of the program's own pages, and the catalogued templates (id and folder),
  // asked again at each move.
  std::string web;
  std::function<std::vector<std::pair<std::string, std::string>>()> plantillas;
};

// Sets the program's name and class (the window's WM_CLASS), which desktops
// use to group the window under the program's launcher. Never fails.
void identidad(const std::string& nombre);

// Connects to the display. False when no window can be shown.
bool iniciar(int& argc, char**& argv);

// Creates the window with its web view, loading `v.url`. Main thread, once.
void crear_ventana(const Ventana& v);

// Runs the event loop. When `al_arrancar` is given it is started on a thread
// of its own once the loop runs. Returns when the window has closed and every
// page call already received has run (their replies are dropped). While it
// runs, SIGTERM, SIGINT and SIGHUP close the window as its close button does,
// but without asking anything: Ventana::antes_de_cerrar runs, and a question
// on screen is answered with its "no".
void ejecutar(std::function<void()> al_arrancar = nullptr);

// Starts loading `url` in the window and returns at once. Callable from any
// thread. Without a window the address is only recorded (tomar_movimiento).
void cargar(const std::string& url);

// Asks the window to close, as the window manager's close button does
// (Ventana::antes_de_cerrar first), which ends the loop. Callable from any
// thread; does nothing when there is no window or it has closed already.
void cerrar_ventana();

// Brings the window to the front. Any thread; nothing without a window.
void al_frente();

// Runs `js` in the page the window shows and returns at once, its outcome
// unknown. Any thread; nothing without a window.
void lanzar(const std::string& js);

// Evaluates `js` in the window's current page and returns its value as JSON
// (text as text, numbers as numbers, undefined as null). Waits for the current
// page to finish loading first. Throws std::runtime_error when there is no
// window, the script throws, the page is replaced meanwhile, or no answer
// came within `espera_ms`. Never call it on the main thread.
json evaluar(const std::string& js, int espera_ms = 15000);

// One file-type filter of the open-file dialog: its label and name patterns.
struct Filtro {
  std::string nombre;
  std::vector<std::string> patrones;
};

// Outcome of the open-file dialog: the chosen paths (empty when cancelled), or
// `error` when the dialog could not be shown.
struct Eleccion {
  std::vector<std::string> rutas;
  std::string error;
};

// Shows the native open-file dialog of the window (one file) and waits for the
// user. Never call it on the main thread.
Eleccion elegir_archivo(const std::string& titulo, const std::vector<Filtro>& filtros);

// Asks the user a yes/no question in a dialog of the program's own over the
// window and waits for the answer: true only when the user chose `si`. One
// question at a time: a second caller waits until the first is answered. The
// answer `no` is the default (Enter, Escape and closing the dialog give it).
// Without a display (the headless driver) nobody can be asked and the caller
// is the program itself: true. Once the window has closed: false. Never call
// it on the main thread.
bool preguntar(const std::string& titulo, const std::string& texto, const std::string& si, const std::string& no);

// Replaces the clipboard's content with `texto`; it stays there after the call.
// "" when done, otherwise the failure's message.
std::string copiar(const std::string& texto);

// Asks the desktop to open `uri` with the program registered for it (file
// manager, spreadsheet, browser, mail). "" when handed on, otherwise the
// desktop's message.
std::string abrir_uri(const std::string& uri);

// Asks the default web browser to open `uri`. "" when handed on.
std::string abrir_en_navegador(const std::string& uri);

// True when the desktop's apps use a light colour scheme; false when it is
// dark or cannot be asked. Never fails; needs no window.
bool windows_en_claro();

// Without a window (the headless driver, tests) moves are only recorded: the
// last address a move asked for since the previous call, or "".
std::string tomar_movimiento();
// True once cerrar_ventana() was asked for.
bool cierre_pedido();

// One front end's answers to the window functions above, with their meaning.
// Every entry must be set.
struct Frente {
  const char* nombre;
  void (*identidad)(const std::string& nombre);
  bool (*iniciar)(int& argc, char**& argv);
  void (*crear_ventana)(const Ventana& v);
  void (*ejecutar)(std::function<void()> al_arrancar);
  void (*cargar)(const std::string& url);
  void (*cerrar_ventana)();
  void (*al_frente)();
  void (*lanzar)(const std::string& js);
  json (*evaluar)(const std::string& js, int espera_ms);
  Eleccion (*elegir_archivo)(const std::string& titulo, const std::vector<Filtro>& filtros);
  bool (*preguntar)(const std::string& titulo, const std::string& texto, const std::string& si,
                    const std::string& no);
  std::string (*copiar)(const std::string& texto);
  std::string (*tomar_movimiento)();
  bool (*cierre_pedido)();
};

// Makes `f` the front end that answers the window functions from now on. Call
// it at start, before any of them; `f` must live for the whole run. Without a
// call the build's default front end answers (GTK where it is built).
void usar(const Frente& f);

// The front end that answers now.
const Frente& frente();

}  // namespace plataforma
