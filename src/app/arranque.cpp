#include "app/arranque.h"

#include <unistd.h>

#include <random>

#include "puente/api.h"
#include "puente/cierre.h"
#include "puente/cierre_formulario.h"
#include "puente/llamadas.h"
#include "puente/politica.h"
#include "puente/tema.h"
#include "puente/vistas.h"
#include "comun/casa.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace app {

Banderas banderas(const std::vector<std::string>& args) {
  Banderas b;
  for (const auto& a : args) {
    if (a == "--probar") b.probar = true;
    if (a == "--debug") b.depurar = true;
    if (a == "--puente") b.puente = true;
    if (a == "--version") b.version = true;
    if (a == "--help") b.ayuda = true;
    if (a == "--navegador") b.navegador = true;
  }
#ifdef _WIN32
  // Windows has no window of the program's own: the pages are always shown in
  // the system's browser, with that front end's bridge script.
  b.navegador = true;
#endif
  if (b.probar) b.depurar = false;
  return b;
}

std::string texto_version() { return std::string("Cuadrix ") + CX_VERSION + "\n"; }

std::string texto_ayuda() {
  return "Uso: cuadrix [opción]\n"
         "Abre las plantillas de hoja de cálculo instaladas; cada cambio se guarda en el\n"
         "libro .xlsx de su plantilla.\n"
         "\n"
         "Opciones:\n"
         "  --debug     abre la ventana con las herramientas de desarrollo\n"
         "  --probar    ejecuta la autoprueba en la ventana y escribe su informe\n"
         "  --puente    atiende las llamadas de las páginas por la entrada y la salida\n"
         "              estándar, una por línea en JSON, sin ventana\n"
         "  --navegador muestra las páginas en el navegador del sistema (Chromium,\n"
         "              Chrome o Edge) en vez de la ventana propia; la variable\n"
         "              CUADRIX_NAVEGADOR puede nombrar otro navegador\n"
         "  --version   muestra la versión y termina\n"
         "  --help      muestra esta ayuda y termina\n"
         "\n"
         "Tus plantillas, ajustes y exportaciones están en:\n  " +
         comun::carpetas().casa + "\n";
}

std::string clave_nueva() {
  std::random_device azar;
  std::string r;
  const char* hex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) r += hex[azar() % 16];
  return r;
}

// The key lives only in the closure of this script, which runs in the main
// frame of every page before any of the page's scripts: a frame the script
// never ran in cannot forge a call. It keeps what it needs from that moment
// (the JSON writer, the message handler's post, the bound helpers) and writes
// each message's text itself: the start of every message (the key, this
// document's mark and address, the operation) is composed here once, and a
// call adds only the arguments as the saved JSON writer turns them into text.
// So page code that replaces JSON.stringify, a toJSON, Promise's methods or
// the handler's postMessage never holds anything that carries the key.
//
// Messages: [clave, marca, documento] once at the document's start, telling
// the window that this document is the one shown now; [clave, marca,
// documento, op, [args]] for each call. `marca` tells apart two documents at
// the same address. A failed call rejects with an Error whose message and text
// form are the failure's text.
std::string guion_del_puente(const std::vector<std::string>& operaciones, const std::string& clave) {
  json nombres = operaciones;
  return "(function () {\n"
         "  'use strict';\n"
         "  if (window.cuadrix) return;\n"
         "  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers." +
         std::string(MANEJADOR) +
         ";\n"
         "  if (!h) return;\n"
         "  var enviar = h.postMessage.bind(h), escribir = JSON.stringify, leer = JSON.parse,\n"
         "      llamar_con = Function.prototype.call.bind(Function.prototype.call),\n"
         "      copiar = Function.prototype.call.bind(Array.prototype.slice),\n"
         "      tiene = Function.prototype.call.bind(Object.prototype.hasOwnProperty),\n"
         "      entonces = Promise.prototype.then, rechazar = Promise.reject.bind(Promise),\n"
         "      Fallo = Error, Texto = String, congelar = Object.freeze, definir = Object.defineProperty;\n"
         "  var azar = '';\n"
         "  try { var a = new Uint32Array(4); crypto.getRandomValues(a);\n"
         "        for (var i = 0; i < 4; i++) azar += a[i].toString(36) + '.'; }\n"
         "  catch (e) { azar = Math.random().toString(36) + '.'; }\n"
         "  azar += Date.now().toString(36);\n"
         "  var inicio = '[' + escribir(" +
         json(clave).dump() +
         ") + ',' + escribir(azar) + ',' + escribir(Texto(location.href));\n"
         "  function fallo(t) { var e = new Fallo(Texto(t)); e.name = 'Cuadrix';\n"
         "    e.toString = function () { return e.message; }; return e; }\n"
         "  llamar_con(entonces, enviar(inicio + ']'), null, function () {});\n"
         "  function llamar(principio, args) {\n"
         "    var texto;\n"
         "    try { texto = escribir(args); } catch (e) { return rechazar(fallo(e && e.message)); }\n"
         "    if (typeof texto !== 'string') return rechazar(fallo('Esos datos no se pueden enviar al programa.'));\n"
         "    return llamar_con(entonces, enviar(principio + texto + ']'), function (t) {\n"
         "      var r = leer(t);\n"
         "      if (tiene(r, 'x')) throw fallo(r.x);\n"
         "      return r.r;\n"
         "    }, function (e) { throw fallo(e && e.message || e); });\n"
         "  }\n"
         "  var api = {};\n"
         "  " +
         nombres.dump() +
         ".forEach(function (n) {\n"
         "    var principio = inicio + ',' + escribir(n) + ',';\n"
         "    api[n] = function () { return llamar(principio, copiar(arguments)); };\n"
         "  });\n"
         "  definir(window, 'cuadrix', { value: congelar({ api: congelar(api) }), enumerable: true });\n"
         "})();\n";
}

// The browser's bridge: the same window.cuadrix.api over the local server. At
// its document's start it keeps the fetch function, the JSON writer and reader
// and this document's path, which names the calling page to the server (the
// server reads it inside the folder of the origin called, so a page can name
// only a page of its own template). Only the top frame of a page served over
// http gets it. The event stream carries what the program asks of the page:
// `cargar` (go to an address), `lanzar` and `evaluar` (run a script; the value
// of an evaluation comes back as the call "__valor"), `al_frente` and `cerrar`.
// window.cuadrix.plantilla() answers the id of the calling page's template.
// instalar_elegir picks the package with the page's file input (no native
// dialog here) and sends it through instalar_soltado.
std::string guion_del_puente_navegador(const std::vector<std::string>& operaciones,
                                       const std::vector<std::string>& aparte) {
  json nombres = operaciones, apartes = aparte;
  return "(function () {\n"
         "  'use strict';\n"
         "  if (window.cuadrix || location.protocol !== 'http:' || window.top !== window) return;\n"
         "  var buscar = window.fetch.bind(window), escribir = JSON.stringify, leer = JSON.parse,\n"
         "      copiar = Function.prototype.call.bind(Array.prototype.slice),\n"
         "      tiene = Function.prototype.call.bind(Object.prototype.hasOwnProperty),\n"
         "      llamar_con = Function.prototype.call.bind(Function.prototype.call),\n"
         "      entonces = Promise.prototype.then, rechazar = Promise.reject.bind(Promise),\n"
         "      resolver = Promise.resolve.bind(Promise), evaluar = window.eval,\n"
         "      Fallo = Error, Texto = String, congelar = Object.freeze, definir = Object.defineProperty,\n"
         "      Fuente = window.EventSource, documento = location.pathname, ir = location.assign.bind(location);\n"
         "  function fallo(t) { var e = new Fallo(Texto(t)); e.name = 'Cuadrix';\n"
         "    e.toString = function () { return e.message; }; return e; }\n"
         "  function enviar(texto) {\n"
         "    return llamar_con(entonces, buscar('/__cuadrix/llamada', { method: 'POST', body: texto,\n"
         "        credentials: 'same-origin', cache: 'no-store',\n"
         "        headers: { 'Content-Type': 'application/json', 'X-Cuadrix-Documento': documento } }),\n"
         "      function (r) {\n"
         "        if (!r.ok) throw fallo('El programa no aceptó la llamada (' + r.status + ').');\n"
         "        return r.text();\n"
         "      });\n"
         "  }\n"
         "  // The calls that take their turn at the program are answered to the page in\n"
         "  // the order they went, as in the window: a reply that overtakes an earlier\n"
         "  // one on another connection waits for it. The calls that run apart do not.\n"
         "  var aparte = {}, cola = resolver(null);\n"
         "  " + apartes.dump() + ".forEach(function (n) { aparte[n] = true; });\n"
         "  function en_orden(op, respuesta) {\n"
         "    if (tiene(aparte, op)) return respuesta;\n"
         "    var turno = llamar_con(entonces, cola, function () { return respuesta; });\n"
         "    cola = llamar_con(entonces, turno, function () {}, function () {});\n"
         "    return turno;\n"
         "  }\n"
         "  function llamar(op, args) {\n"
         "    var texto;\n"
         "    try { texto = escribir(args); } catch (e) { return rechazar(fallo(e && e.message)); }\n"
         "    if (typeof texto !== 'string') return rechazar(fallo('Esos datos no se pueden enviar al programa.'));\n"
         "    texto = '[' + escribir(op) + (texto === '[]' ? '' : ',' + texto.slice(1, -1)) + ']';\n"
         "    return llamar_con(entonces, en_orden(op, enviar(texto)), function (t) {\n"
         "      var r = leer(t);\n"
         "      if (tiene(r, 'x')) throw fallo(r.x);\n"
         "      return r.r;\n"
         "    }, function (e) { throw fallo(e && e.message || e); });\n"
         "  }\n"
         "  var api = {};\n"
         "  " +
         nombres.dump() +
         ".forEach(function (n) {\n"
         "    api[n] = function () { return llamar(n, copiar(arguments)); };\n"
         "  });\n"
         "  // The program has no file dialog here: the page's own file input picks the\n"
         "  // package, which goes as a dropped one does.\n"
         "  api.instalar_elegir = function () {\n"
         "    return new Promise(function (resolver, rechazar) {\n"
         "      var e = document.createElement('input');\n"
         "      e.type = 'file'; e.accept = '.zip,application/zip';\n"
         "      e.addEventListener('cancel', function () { resolver({ ok: false, cancelado: true }); });\n"
         "      e.addEventListener('change', function () {\n"
         "        var a = e.files && e.files[0];\n"
         "        if (!a) return resolver({ ok: false, cancelado: true });\n"
         "        var l = new FileReader();\n"
         "        l.onload = function () { resolver(llamar('instalar_soltado', [a.name, l.result])); };\n"
         "        l.onerror = function () { rechazar(fallo('No pude leer el archivo ' + a.name + '.')); };\n"
         "        l.readAsDataURL(a);\n"
         "      });\n"
         "      e.click();\n"
         "    });\n"
         "  };\n"
         "  // A link to another site, followed or opened as a new window, goes to the\n"
         "  // program, which asks before the desktop opens it; the window stays.\n"
         "  var cerca = Element.prototype.closest, Direccion = URL, abrir = window.open;\n"
         "  function fuera(d) {\n"
         "    var u; try { u = new Direccion(Texto(d), location.href); } catch (e) { return ''; }\n"
         "    if (u.protocol === 'mailto:') return u.href;\n"
         "    if (u.protocol !== 'http:' && u.protocol !== 'https:') return '';\n"
         "    return u.hostname === '127.0.0.1' || u.hostname === 'localhost' ? '' : u.href;\n"
         "  }\n"
         "  function al_clic(ev) {\n"
         "    var t = ev.target, a = t && t.nodeType === 1 ? llamar_con(cerca, t, 'a[href], area[href]') : null;\n"
         "    var u = a ? fuera(a.href) : '';\n"
         "    if (!u) return;\n"
         "    ev.preventDefault();\n"
         "    llamar('__enlace', [u]);\n"
         "  }\n"
         "  window.addEventListener('click', al_clic, true);\n"
         "  window.addEventListener('auxclick', al_clic, true);\n"
         "  definir(window, 'open', { value: function (d) {\n"
         "    var u = fuera(d === undefined ? '' : d);\n"
         "    if (u) { llamar('__enlace', [u]); return null; }\n"
         "    return llamar_con(Function.prototype.apply, abrir, window, arguments);\n"
         "  } });\n"
         "  definir(window, 'cuadrix', { value: congelar({ api: congelar(api),\n"
         "    plantilla: function () { return llamar('__plantilla', []); } }), enumerable: true });\n"
         "  function valor(id, v) {\n"
         "    var t; try { t = escribir(v === undefined ? null : v); } catch (e) { t = 'null'; }\n"
         "    llamar('__valor', [id, { r: leer(typeof t === 'string' ? t : 'null') }]);\n"
         "  }\n"
         "  var fuente = new Fuente('/__cuadrix/eventos');\n"
         "  function al(evento, f) {\n"
         "    fuente.addEventListener(evento, function (m) { var d; try { d = leer(m.data); } catch (e) { return; } f(d); });\n"
         "  }\n"
         "  // The page is left by the program's word (a move, the close), which has\n"
         "  // asked already, or by the person's (the browser's close button, a reload):\n"
         "  // then the browser asks first while a form holds typed, unsaved input or a\n"
         "  // save is blocked, as the GTK window asks before it closes.\n"
         "  var dejar = false;\n"
         "  window.addEventListener('beforeunload', function (ev) {\n"
         "    if (dejar) return;\n"
         "    var perder = false;\n"
         "    try { perder = !!(window.CX && typeof CX.formularioAMedias === 'function' && CX.formularioAMedias() === true) ||\n"
         "        !!document.querySelector('.cx-guardado.mal'); } catch (e) {}\n"
         "    if (perder) { ev.preventDefault(); ev.returnValue = ''; }\n"
         "  });\n"
         "  al('cargar', function (d) {\n"
         "    var a = new URL(d.url), h = new URL(location.href);\n"
         "    if (a.origin === h.origin && a.pathname === h.pathname && a.search === h.search) {\n"
         "      location.hash = a.hash; llamar('__listo', []);\n"
         "    } else { dejar = true; ir(d.url); }\n"
         "  });\n"
         "  al('lanzar', function (d) { try { evaluar(d.js); } catch (e) {} });\n"
         "  al('evaluar', function (d) {\n"
         "    llamar_con(entonces, llamar_con(entonces, resolver(null), function () { return evaluar(d.js); }),\n"
         "      function (v) { valor(d.id, v); },\n"
         "      function (e) { llamar('__valor', [d.id, { x: Texto(e && e.message || e) }]); });\n"
         "  });\n"
         "  al('al_frente', function () { window.focus(); });\n"
         "  al('cerrar', function () { dejar = true; fuente.close(); window.close(); });\n"
         "})();\n";
}

namespace {

std::string leer(const std::string& ruta) {
  std::string bytes;
  return comun::leer_archivo(ruta, bytes) ? bytes : std::string();
}

}  // namespace

plataforma::Ventana ventana(bool depurar, bool navegador) {
  plataforma::Ventana v;
  v.titulo = "Cuadrix";
  v.url = url_lanzador();
  v.color = color_ventana();
  v.ancho = 1420;
  v.alto = 940;
  v.min_ancho = 980;
  v.min_alto = 620;
  v.depurar = depurar;
  std::vector<std::string> carpetas;
  {
    registro::Candado c(registro::cerrojo());
    carpetas = {recurso("web"), registro::carpeta_plantillas()};
  }
  poner_politica(v, std::move(carpetas), registro::vistas_reales);
  v.manejador = MANEJADOR;
  v.clave = clave_nueva();
  v.aparte = {"traer_tasa", "instalar_elegir", "instalar_soltado", "abrir_url"};
  std::vector<std::string> aparte_navegador = v.aparte;
  // The browser's own calls for a script's value and a page's word run apart too.
  aparte_navegador.push_back("__valor");
  aparte_navegador.push_back("__listo");
  v.guiones.push_back(navegador ? guion_del_puente_navegador(API::operaciones(), aparte_navegador)
                                : guion_del_puente(API::operaciones(), v.clave));
  for (const char* kit : {"web/ui/numeros.js", "web/ui/kit.js", "web/ui/barra.js"}) {
    std::string s = leer(recurso(kit));
    if (!s.empty()) v.guiones.push_back(s);
  }
  v.estilo = leer(recurso("web/ui/base.css"));
  // GDK leaves out of the X property the sizes that would make it too large
  // (256 and up), so those are not loaded.
  for (int t : {16, 24, 32, 48, 64, 128}) {
    std::string png = recurso("iconos/cuadrix-" + std::to_string(t) + ".png");
    if (access(png.c_str(), R_OK) == 0) v.iconos.push_back(png);
  }
  // Each page reaches only what its document may (alcance.h); a link leaves
  // the program only after the user's word.
  v.atender = atender_pagina;
  v.enlace = [](const std::string& uri, const std::string& documento) { seguir_enlace(uri, documento); };
  v.dejar_cerrar = dejar_cerrar;
  v.antes_de_cerrar = ultima_escritura;
  v.web = recurso("web");
  v.plantillas = [] {
    std::vector<std::pair<std::string, std::string>> r;
    registro::Candado c(registro::cerrojo());
    for (const auto& id : registro::PLANTILLAS.orden)
      if (const auto* e = registro::PLANTILLAS.buscar(id)) r.emplace_back(id, e->dir);
    return r;
  };
  return v;
}

}  // namespace app
