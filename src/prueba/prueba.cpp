/*
 * Drives the running program through its API and its page, and prints a report of what passed and
 * failed. prueba opens every template, then tries the theme, the tabs and the launcher; it queries
 * the page with scripts sent through mirar, whose JSON replies are repaired by sin_mitades before
 * parsing. Failures gather in one shared list, which decides the summary. The first pass must come
 * before the tab checks, since it finds the views they can use. prueba_segura wraps the run and
 * closes the window at its end, even when the run broke off.
 */
#include "prueba/prueba.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <typeinfo>

#include "comun/hex.h"
#include "puente/api.h"
#include "plataforma/plataforma.h"
#include "comun/json_estricto.h"
#include "comun/texto.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/pestanas.h"

namespace app {

namespace {

// The reply is only printed, as a record of the starting state; no check depends on it.
const char* const SONDA_LANZADOR =
    "JSON.stringify({aviso:!!document.querySelector('.alto.on'),tarjetas:document.querySelectorAll('.pl').length,"
    "franja:!!document.querySelector('.aviso-temp'),tema:document.documentElement.dataset.tema})";

// Missing elements fall back to an empty object, so a page without them still answers. typeof lets
// the script ask about E on a page that declares none, and Array.from cuts the text by whole
// characters, so that the limit of 60 never splits a surrogate pair.
const char* const CONSULTA =
    "(function(){return JSON.stringify({titulo:document.title,"
    "api:!!(window.cuadrix&&window.cuadrix.api),"
    "cargado:(typeof E!=='undefined'&&!!E),"
    "kpi:((document.querySelector('.kpi .val')||{}).textContent||'').trim(),"
    "filas:document.querySelectorAll('#tabla tbody tr').length,"
    "pestanas:document.querySelectorAll('.pl-tab').length,"
    "cierres:document.querySelectorAll('.pl-x').length,"
    "activa:((document.querySelector('.pl-tab[aria-current] .pl-txt')||{}).textContent||'').trim(),"
    "tema:document.documentElement.dataset.tema,"
    "fondo:getComputedStyle(document.body).backgroundColor,"
    "tinta:getComputedStyle(document.body).color,"
    "error:Array.from(document.body.innerText||'').slice(0,60).join('')})})()";

const char* const CUENTA_TARJETAS = "document.querySelectorAll('.pl').length";

const std::string RAYA(66, '=');

// Names of the failed steps, in the order they happened. It has no lock, so prueba and afirmar
// must stay on one thread.
std::vector<std::string> fallos;

void linea(const std::string& s) {
  std::fputs(s.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void esperar(int segundos) { std::this_thread::sleep_for(std::chrono::seconds(segundos)); }

// How a value shows in the report: texts as themselves, whole numbers without a
// fraction (the page's numbers arrive as doubles), absent as "null".
std::string ver(const json* v) {
  if (!v || v->is_null()) return "null";
  if (v->is_number_float()) {
    double d = v->get<double>();
    // 2.0 survives the trip through an integer and prints as "2", the form the tab checks compare
    // with; 2.5 does not and goes on to comun::texto.
    if (d == static_cast<double>(static_cast<long long>(d))) return std::to_string(static_cast<long long>(d));
  }
  return comun::texto(*v);
}
std::string ver(const json& v) { return ver(&v); }
std::string ver(const json& o, const char* k) { return ver(comun::miembro(o, k)); }

// Close to JavaScript's idea of truth, except that an empty array or object is false here. A
// non-empty text is true, even "false".
bool verdad(const json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return !v->empty();
}

// Unlike ver, gives "" for anything that is not a text, so a missing field cannot pass for a value
// in a comparison.
std::string campo(const json& o, const char* k) {
  const json* v = comun::miembro(o, k);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool empieza(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The first `n` characters of a UTF-8 text.
std::string primeros(const std::string& s, size_t n) {
  size_t i = 0, cuenta = 0;
  while (i < s.size() && cuenta < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the character's length. With "año" and n = 2, i moves by 1 and then by
    // 2, and the cut falls after the three bytes of "añ".
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++cuenta;
  }
  return s.substr(0, std::min(i, s.size()));
}

// Pads to 14 columns so that the report lines up; a longer id is not cut to that width.
std::string relleno(const std::string& id) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%-14s", id.c_str());
  return buf;
}

// Returns a copy made under the registry's lock, so the loop that closes the tabs walks a fixed
// list while the registry changes.
std::vector<std::string> abiertas() {
  registro::Candado c(registro::cerrojo());
  return registro::abiertas();
}

// No answer and an answer that is not a number both count as 0, which the launcher check then
// reports as a failure.
long long entero(const std::optional<json>& v) {
  if (!v || !v->is_number()) return 0;
  return static_cast<long long>(v->get<double>());
}

// The page's JSON answer as a record; throws when it cannot be read.
json de_la_pagina(const json& respuesta) {
  // A reply that is not a string makes get throw. The first loop of prueba catches that and goes
  // on to the next view; from lee it ends the run.
  return comun::analizar_json(sin_mitades(respuesta.get<std::string>()));
}

}  // namespace

// Works on the JSON text before it is parsed, where half a surrogate pair is still a readable
// escape that a parser may refuse. The replacement has the same six characters, so the length does
// not change.
std::string sin_mitades(const std::string& s) {
  // True when s[i..i+6) is the escape \uXXXX of a code unit in [desde, hasta].
  auto escape = [&](size_t i, unsigned desde, unsigned hasta) {
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
    unsigned v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
      int h = comun::valor_hex(s[k]);
      if (h < 0) return false;
      v = v * 16 + static_cast<unsigned>(h);
    }
    return v >= desde && v <= hasta;
  };
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      r += s[i++];
    } else if (escape(i, 0xD800, 0xDBFF) && escape(i + 6, 0xDC00, 0xDFFF)) {
      r.append(s, i, 12);  // a whole pair
      i += 12;
    } else if (escape(i, 0xD800, 0xDFFF)) {
      r += "\\uFFFD";
      i += 6;
    } else {
      r.append(s, i, 2);  // any other escape, \\ included, stays as it is
      i += 2;
    }
  }
  return r;
}

// A failed check is noted and the run goes on, so one report can show several failures.
void afirmar(const std::string& que, const json& cond, const std::string& detalle) {
  bool ok = verdad(&cond);
  if (!ok) fallos.push_back(que);
  linea(std::string("   ") + (ok ? "OK   " : "FALLA") + " " + que + (detalle.empty() ? "" : "  \xC2\xB7  " + detalle));
}

// Only an exception leads to another try; an empty answer is returned at once. The pause falls
// between tries and not after the last, so three tries wait 6 seconds in all.
std::optional<json> mirar(const std::string& js, int intentos) {
  std::string ultimo;
  for (int i = 1; i <= intentos; ++i) {
    try {
      return plataforma::evaluar(js);
    } catch (const std::exception& e) {
      ultimo = e.what();
    }
    if (i < intentos) esperar(3);
  }
  linea("   (no pude preguntarle a la pagina: " + primeros(ultimo, 120) + ")");
  return std::nullopt;
}

// Without an answer the record is empty, so the checks that follow find their fields absent and
// fail, and the run continues.
json lee() {
  auto r = mirar(CONSULTA);
  if (!r || (r->is_string() && r->get_ref<const std::string&>().empty())) return json::object();
  return de_la_pagina(*r);
}

void prueba() {
  esperar(6);
  API api;
  fallos.clear();

  auto ini = mirar(SONDA_LANZADOR);
  linea("PRUEBA lanzador-ini  " + (ini ? ver(*ini) : std::string("null")));

  std::vector<std::string> ids;
  {
    registro::Candado c(registro::cerrojo());
    // Copied inside the block so that the lock is released before the API is called below.
    ids = registro::PLANTILLAS.orden;
  }
  std::vector<std::string> con_barra;
  std::vector<std::string> ilegibles;  // answered, but not in a form the run can read
  for (const auto& id : ids) {
    json r = api.abrir(id);
    if (!verdad(comun::miembro(r, "ok"))) {
      linea("PRUEBA " + relleno(id) + " NO ABRIO: " + ver(r, "error"));
      fallos.push_back("abrir " + id);
      continue;
    }
    // Nothing here waits for a load event: with too short a pause the query could still be
    // answered by the page being left.
    esperar(5);
    auto resp = mirar(CONSULTA);
    linea("PRUEBA " + relleno(id) + " " + (resp ? ver(*resp) : std::string("null")));
    if (!resp || (resp->is_string() && resp->get_ref<const std::string&>().empty())) {
      fallos.push_back("js " + id);
      continue;
    }
    try {
      json d = de_la_pagina(*resp);
      const json* p = comun::miembro(d, "pestanas");
      if (p && p->is_number() && p->get<double>() != 0) con_barra.push_back(id);
    } catch (const json::exception&) {
      // What the run could not read says nothing about the view's tab bar:
      // it counts as a view that gave no answer, not as one without a bar.
      fallos.push_back("js " + id);
      ilegibles.push_back(id);
    }
  }

  linea("");
  linea("PRUEBA tema");
  // The checks below overwrite the stored preference; this value puts it back when they are done.
  std::string tema_antes = registro::tema();
  // Also guards ids.front() below, which is undefined on an empty list.
  if (!ids.empty()) {
    for (const char* nombre : {"claro", "oscuro"}) {
      mirar(std::string("CX.aplicarTema('") + nombre + "')");
      api.guardar_tema(nombre);
      esperar(1);
      json d = lee();
      std::string fondo = campo(d, "fondo");
      if (std::string(nombre) == "claro") {
        afirmar("el boton pone la pagina en claro", campo(d, "tema") == "claro" && empieza(fondo, "rgb(247, 248, 252"),
                "fondo=" + ver(d, "fondo") + " tinta=" + ver(d, "tinta"));
        afirmar("en claro la tinta es oscura, no gris sobre blanco", campo(d, "tinta") == "rgb(20, 20, 31)",
                "color=" + ver(d, "tinta"));
      } else {
        afirmar("y vuelve a oscuro", campo(d, "tema") == "oscuro" && empieza(fondo, "rgb(10, 10, 17"),
                "fondo=" + ver(d, "fondo"));
      }
    }
    // The loop ended in "oscuro", so a light page after the next opening cannot be left over from
    // it.
    api.guardar_tema("claro");
    api.abrir(ids.front());
    esperar(5);
    json d = lee();
    afirmar("el tema aguanta el cambio de plantilla",
            campo(d, "tema") == "claro" && empieza(campo(d, "fondo"), "rgb(247, 248, 252"),
            "data-tema=" + ver(d, "tema") + " fondo=" + ver(d, "fondo"));
    std::string guardado = registro::tema();
    afirmar("la preferencia queda guardada del lado del programa", guardado == "claro",
            "ajustes.json dice \xC2\xAB" + guardado + "\xC2\xBB");
  }
  registro::guardar_tema(tema_antes);

  linea("");
  linea("PRUEBA cerrar pestana");
  std::vector<std::string> sin_barra;
  for (const auto& id : ids)
    if (std::find(con_barra.begin(), con_barra.end(), id) == con_barra.end() &&
        std::find(ilegibles.begin(), ilegibles.end(), id) == ilegibles.end())
      sin_barra.push_back(id);
  std::string lista_sin;
  for (const auto& id : sin_barra) lista_sin += (lista_sin.empty() ? "" : ", ") + id;
  afirmar("todas las vistas pintan la barra de pestanas", sin_barra.empty(),
          "sin barra: " + (sin_barra.empty() ? std::string("ninguna") : lista_sin));

  if (con_barra.size() >= 2) {
    {
      registro::Candado c(registro::cerrojo());
      // The first pass opened the views one after another; emptying the list lets the check below
      // expect exactly two tabs.
      registro::ABIERTAS.clear();
    }
    const std::string primera = con_barra[0], activa = con_barra[1];
    api.abrir(primera);
    esperar(4);
    api.abrir(activa);
    esperar(4);
    json d = lee();
    afirmar("la barra muestra las abiertas con su X",
            ver(d, "pestanas") == "2" && ver(d, "cierres") == "2",
            ver(d, "pestanas") + " pestanas \xC2\xB7 " + ver(d, "cierres") + " cierres");

    // Only primera is left beside the closed tab, so it is the one right answer for vecina.
    json r = api.cerrar_pestana(activa, activa);
    esperar(5);
    d = lee();
    const json* navego = comun::miembro(r, "navego");
    // The types are tested too because verdad and ver are lenient: the text "true" would satisfy
    // verdad, and ver shows a number and its text alike.
    afirmar("cerrar la activa salta a la vecina",
            verdad(comun::miembro(r, "ok")) && navego && navego->is_boolean() && navego->get<bool>() &&
                ver(r, "vecina") == primera && comun::miembro(r, "vecina") &&
                comun::miembro(r, "vecina")->is_string() && verdad(comun::miembro(d, "cargado")) &&
                comun::miembro(d, "cargado")->is_boolean(),
            "vecina=" + ver(r, "vecina") + " \xC2\xB7 titulo=" + ver(d, "titulo"));

    api.abrir(activa);
    esperar(4);
    d = lee();
    json titulo = d.contains("titulo") ? d["titulo"] : json();
    // Clicks the page's own button instead of calling the API, so the way from the page to the
    // program is tested as well. The tab closed is not the one on screen, hence the title must
    // stay.
    mirar("document.querySelector('.pl-x[data-x=\"" + primera + "\"]').click()");
    esperar(3);
    d = lee();
    auto quedan = abiertas();
    std::string lista;
    for (const auto& id : quedan) lista += (lista.empty() ? "'" : ", '") + id + "'";
    // contains comes before the comparison because d["titulo"] on a missing key would insert a
    // null, equal to a title that was missing before as well.
    afirmar("la X quita esa pestana y la ventana no se mueve",
            ver(d, "pestanas") == "1" && d.contains("titulo") && d["titulo"] == titulo &&
                quedan == std::vector<std::string>{activa},
            ver(d, "pestanas") + " pestanas \xC2\xB7 sigue en \xC2\xAB" + ver(d, "titulo") +
                "\xC2\xBB \xC2\xB7 abiertas=[" + lista + "]");

    for (const auto& id : abiertas()) {
      api.cerrar_pestana(id, id);
      esperar(4);
    }
    auto tarjetas = mirar(CUENTA_TARJETAS);
    afirmar("sin pestanas vuelve al lanzador", entero(tarjetas) == static_cast<long long>(ids.size()),
            (tarjetas ? ver(*tarjetas) : std::string("null")) + " tarjetas en el lanzador");

    size_t instaladas, abiertas_ahora;
    {
      registro::Candado c(registro::cerrojo());
      instaladas = registro::escanear().size();
      abiertas_ahora = registro::abiertas().size();
    }
    // Compared with the ids taken at the start of the run; the number of open tabs is only shown.
    afirmar("cerrar no desinstala: siguen instaladas", instaladas == ids.size(),
            std::to_string(instaladas) + " instaladas \xC2\xB7 " + std::to_string(abiertas_ahora) + " abiertas");
  } else {
    linea("   (hacen falta 2 vistas CON barra de pestanas para probar esto)");
  }

  // When the tab checks were skipped, views from the first pass may still be open, and the cards
  // are to be counted on the launcher.
  if (!abiertas().empty()) {
    api.volver();
    esperar(3);
  }
  auto tarjetas = mirar(CUENTA_TARJETAS);
  linea("");
  linea("PRUEBA lanzador     tarjetas=" + (tarjetas ? ver(*tarjetas) : std::string("null")));

  linea(RAYA);
  if (fallos.empty()) {
    linea("  TODO BIEN");
  } else {
    std::string todos;
    for (const auto& f : fallos) todos += (todos.empty() ? "" : " \xC2\xB7 ") + f;
    linea("  " + std::to_string(fallos.size()) + " FALLOS: " + todos);
  }
  linea(RAYA);
}

// Lets no exception of the run out to the calling thread, where it would end the process. A run
// that broke off prints no summary, only the message on standard error.
void prueba_segura() {
  // Line by line, so a report read through a pipe arrives whole and in order.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    prueba();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "La prueba se detuvo: %s (%s)\n", e.what(), typeid(e).name());
  } catch (...) {
    std::fprintf(stderr, "La prueba se detuvo por un fallo desconocido.\n");
  }
  std::fflush(stderr);
  try {
    // Reached after a broken run too, so that the window does not stay open waiting for someone to
    // close it.
    plataforma::cerrar_ventana();
  } catch (...) {
  }
}

}  // namespace app
