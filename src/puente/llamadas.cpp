#include "puente/llamadas.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "puente/api.h"
#include "plataforma/plataforma.h"
#include "puente/politica.h"
#include "puente/vistas.h"
#include "servicios/escritorio.h"
#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace app {

namespace {

// True while a link question is on the screen or about to be.
std::atomic<bool> PREGUNTANDO{false};

// Who asks, in the question's words: the template's name, or a plain "Una página".
std::string quien_pide(const Llamador& quien) {
  if (quien.plantillas.empty()) return "Una página";
  registro::Candado c(registro::cerrojo());
  const registro::Entrada* e = registro::PLANTILLAS.buscar(quien.plantillas.front());
  const json* nombre = e ? comun::miembro(*e->man, "nombre") : nullptr;
  return "La plantilla «" + (nombre ? comun::texto(*nombre) : quien.plantillas.front()) + "»";
}

enum class Respuesta { si, no, ocupado };

// Asks the user whether `uri` may leave the program. No registry lock is held
// while the question waits.
Respuesta preguntar_enlace(const std::string& uri, const Llamador& quien) {
  std::string pide = quien_pide(quien);
  if (PREGUNTANDO.exchange(true)) return Respuesta::ocupado;
  bool si = plataforma::preguntar(
      "Abrir un enlace",
      pide + " quiere abrir fuera de Cuadrix esta dirección:\n\n" + a_la_vista(uri) +
          "\n\nÁbrela solo si confías en ella: lo que va escrito en la dirección sale de tu equipo.",
      "_Abrir", "_No");
  PREGUNTANDO = false;
  return si ? Respuesta::si : Respuesta::no;
}

// The character at `i` of `t` and its length in bytes; length 0 when the
// bytes there are no valid UTF-8.
std::pair<char32_t, size_t> caracter(const std::string& t, size_t i) {
  unsigned char c = static_cast<unsigned char>(t[i]);
  if (c < 0x80) return {c, 1};
  size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > t.size()) return {0, 0};
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char b = static_cast<unsigned char>(t[i + k]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  bool corta = (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF));
  if (corta || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

// Characters that draw nothing or turn the order of the text around: controls,
// blanks, zero-width spaces and joiners, directional marks, embeddings,
// overrides and isolates, invisible operators, the byte-order mark, the soft
// hyphen and the tag characters.
bool oculto(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x061C || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
         c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

}  // namespace

Llamador llamador_de(const std::string& documento) {
  std::string ruta = ruta_de_uri(documento);
  if (ruta.empty()) return {};
  // What the answer depends on: the catalogue's folders, and the views as the
  // last scan resolved them (a folder's link changed, the next scan sees it).
  struct Memoria {
    std::string documento;
    std::vector<std::pair<std::string, std::string>> carpetas;  // id, folder
    std::vector<std::string> vistas;
    Llamador quien;
  };
  static std::mutex m;
  static Memoria memoria;
  Memoria ahora{documento, {}, registro::vistas_reales(), {}};
  {
    registro::Candado c(registro::cerrojo());
    for (const auto& id : registro::PLANTILLAS.orden)
      if (const registro::Entrada* e = registro::PLANTILLAS.buscar(id)) ahora.carpetas.emplace_back(id, e->dir);
  }
  std::lock_guard<std::mutex> l(m);
  if (memoria.documento == ahora.documento && memoria.carpetas == ahora.carpetas && memoria.vistas == ahora.vistas)
    return memoria.quien;
  std::string real = resuelta(ruta);
  ahora.quien.propio = dentro_de(real, resuelta(recurso("web")));
  size_t mejor = 0;
  for (const auto& [id, dir] : ahora.carpetas) {
    std::string carpeta = resuelta(dir);
    if (!dentro_de(real, carpeta) || carpeta.size() < mejor) continue;
    if (carpeta.size() > mejor) ahora.quien.plantillas.clear();
    mejor = carpeta.size();
    ahora.quien.plantillas.push_back(id);
  }
  memoria = std::move(ahora);
  return memoria.quien;
}

json atender_pagina(const json& llamada, const std::string& documento) {
  Llamador quien = llamador_de(documento);
  if (!permitida(quien, llamada)) return {{"x", NEGADA}};
  bool enlace = llamada.is_array() && llamada.size() == 2 && llamada[0] == "abrir_url";
  if (enlace && !quien.propio && enlace_externo(comun::texto(llamada[1]))) {
    switch (preguntar_enlace(comun::texto(llamada[1]), quien)) {
      case Respuesta::si:
        break;
      case Respuesta::no:
        return {{"r", {{"ok", false}, {"cancelado", true}}}};
      case Respuesta::ocupado:
        return {{"r", {{"ok", false}, {"error", "Ya hay un enlace esperando tu respuesta."}}}};
    }
  }
  return API().atender(llamada);
}

bool seguir_enlace(const std::string& uri, const std::string& documento) {
  if (!enlace_externo(uri)) return false;
  Llamador quien = llamador_de(documento);
  if (!quien.propio && preguntar_enlace(uri, quien) != Respuesta::si) return false;
  return plataforma::abrir_uri(uri).empty();
}

std::string a_la_vista(const std::string& url) {
  const size_t TOPE = 400;
  const char* hex = "0123456789ABCDEF";
  auto escapar = [&](std::string& r, size_t desde, size_t n) {
    for (size_t k = desde; k < desde + n; ++k) {
      unsigned char b = static_cast<unsigned char>(url[k]);
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 15];
    }
  };
  std::string r;
  size_t i = 0;
  while (i < url.size() && i < TOPE) {
    auto [c, n] = caracter(url, i);
    if (n == 0) {
      escapar(r, i, 1);
      n = 1;
    } else if (oculto(c)) {
      escapar(r, i, n);
    } else {
      r.append(url, i, n);
    }
    i += n;
  }
  if (i < url.size()) {
    size_t resto = 0;
    for (size_t k = i; k < url.size(); ++k) resto += (static_cast<unsigned char>(url[k]) & 0xC0) != 0x80;
    r += "… (y " + std::to_string(resto) + (resto == 1 ? " carácter más)" : " caracteres más)");
  }
  return r;
}

}  // namespace app
