/*
 * Maps a request path to a file that may be served, and prepares pages for sending. The extension
 * table is both the source of content types and the list of what may go out: a name without a type
 * is refused. ruta_servible expects a path already decoded, checks its parts as text, resolves
 * links on disk and then checks the result again. inyectar works on the page text alone.
 */
#include "plataforma/navegador/archivos.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "comun/archivo.h"

namespace navegador {

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> TIPOS = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain; charset=utf-8"},
};

std::string minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extension(const std::string& ruta) {
  std::string nombre = comun::texto_ruta(comun::ruta_fs(ruta).filename());
  // A leading dot starts a hidden name, not an extension: ".html" gives "", while "a.b.JS" gives
  // "js".
  auto p = nombre.rfind('.');
  if (p == std::string::npos || p == 0) return "";
  return minusculas(nombre.substr(p + 1));
}

// A part of a request path that may name something inside a served folder.
bool parte_valida(const std::string& p) {
  if (p.empty() || p[0] == '.') return false;
  // The explicit length 3 keeps the NUL in the set; without it the string would end before it.
  return p.find_first_of(std::string("\\:\0", 3)) == std::string::npos;
}

// `t` with every "</etiqueta" (any case) written "<\/etiqueta".
std::string escapar_cierre(std::string t, const std::string& etiqueta) {
  std::string buscar = "</" + etiqueta;
  // The search runs on a fresh lower-case copy because each insertion shifts the text. The step of
  // 3 passes the "<\/" just written. `etiqueta` must be lower case to match.
  for (size_t i = 0; (i = minusculas(t).find(buscar, i)) != std::string::npos; i += 3) t.insert(i + 1, "\\");
  return t;
}

}  // namespace

std::string tipo_de(const std::string& ruta) {
  auto t = TIPOS.find(extension(ruta));
  return t == TIPOS.end() ? "" : t->second;
}

bool es_pagina(const std::string& ruta) {
  std::string e = extension(ruta);
  return e == "html" || e == "htm";
}

std::string ruta_servible(const std::string& carpeta, const std::string& ruta) {
  if (ruta.size() < 2 || ruta[0] != '/') return "";
  fs::path pedida = comun::ruta_fs(carpeta);
  size_t ini = 1;
  while (true) {
    size_t fin = ruta.find('/', ini);
    std::string parte = ruta.substr(ini, fin == std::string::npos ? std::string::npos : fin - ini);
    // A path ending in "/" has an empty last part and is refused here, so folders have no default
    // page.
    if (!parte_valida(parte)) return "";
    pedida /= comun::ruta_fs(parte);
    if (fin == std::string::npos) break;
    ini = fin + 1;
  }
  if (tipo_de(comun::texto_ruta(pedida)).empty()) return "";
  std::error_code ec;
  fs::path real = fs::canonical(pedida, ec);
  if (ec) return "";
  // This comparison is purely textual, so `carpeta` must itself have its links resolved. A target
  // outside gives a first part "..", which the loop below refuses for its leading dot.
  fs::path rel = real.lexically_relative(comun::ruta_fs(carpeta));
  if (rel.empty() || rel.is_absolute()) return "";
  for (const auto& p : rel)
    if (!parte_valida(comun::texto_ruta(p))) return "";  // "..": outside the folder; or hidden there
  std::string texto = comun::texto_ruta(real);
  if (!comun::estado(texto).archivo) return "";
  // The type is checked again because a link named "a.txt" may lead to a file of another kind.
  if (tipo_de(texto).empty()) return "";
  return texto;
}

std::string inyectar(const std::string& html, const std::string& estilo,
                     const std::vector<std::string>& guiones) {
  std::string antes;
  if (!estilo.empty()) antes += "<style>" + escapar_cierre(estilo, "style") + "</style>";
  for (const auto& g : guiones) antes += "<script>" + escapar_cierre(g, "script") + "</script>";
  size_t pos = html.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // `i` skips white space only to look for the doctype; `pos` stays put, so a page without one
  // gets the insertion before that space.
  size_t i = pos;
  while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
  if (minusculas(html.substr(i, 9)) == "<!doctype") {
    size_t cierre = html.find('>', i);
    if (cierre != std::string::npos) pos = cierre + 1;
  }
  std::string r;
  r.reserve(html.size() + antes.size());
  r.append(html, 0, pos).append(antes).append(html, pos, std::string::npos);
  return r;
}

std::optional<std::string> decodificar_ruta(const std::string& s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" fails because 0 + 2 >= 2, while "%41" gives 4 *
    // 16 + 1 = 65, "A". Decoding happens once, so "%252e" becomes "%2e".
    if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0) return std::nullopt;
    r += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
    i += 2;
  }
  return r;
}

}  // namespace navegador
