/*
 * Plain text conversions that keep no state and make no system call, each working on its arguments
 * alone. A URI is split into host and path first and decoded afterwards, so an encoded character
 * never changes where the split falls. A URI that names no usable path gives an empty string; the
 * label and command line conversions refuse no input.
 */
#include "plataforma/windows/formas.h"

namespace plataforma {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `s` with every %XX turned into its byte; false for a malformed % or a NUL.
bool decodificar(const std::string& s, std::string& r) {
  r.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // The length is tested before the digits are read: in "a%4" the sign is at 1 and 1 + 2 reaches
    // the size 3, so the text is refused.
    if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0) return false;
    r += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
    i += 2;
  }
  return r.find('\0') == std::string::npos;
}

bool letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string ruta_de_uri(const std::string& uri, bool windows) {
  const std::string inicio = "file://";
  if (uri.compare(0, inicio.size(), inicio) != 0) return "";
  std::string resto = uri.substr(inicio.size());
  // Cut before decoding, so that %3F and %23 stay part of the file's name.
  resto = resto.substr(0, resto.find_first_of("?#"));
  size_t barra = resto.find('/');
  std::string anfitrion = resto.substr(0, barra);
  std::string camino = barra == std::string::npos ? "" : resto.substr(barra);
  if (anfitrion == "localhost") anfitrion.clear();
  std::string ruta;
  if (!decodificar(camino, ruta)) return "";
  if (!windows) return anfitrion.empty() && !ruta.empty() ? ruta : "";
  std::string a;
  if (!decodificar(anfitrion, a) || a.find_first_of("\\/") != std::string::npos) return "";
  for (auto& c : ruta)
    if (c == '/') c = '\\';
  if (!a.empty()) return ruta.size() > 1 ? "\\\\" + a + ruta : "";
  // "\C:\x" -> "C:\x"; "\C:" alone is the drive's root.
  if (ruta.size() >= 3 && ruta[0] == '\\' && letra(ruta[1]) && ruta[2] == ':' && (ruta.size() == 3 || ruta[3] == '\\'))
    return ruta.size() == 3 ? ruta.substr(1) + "\\" : ruta.substr(1);
  return "";
}

std::string etiqueta_boton(const std::string& t) {
  std::string r;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '&') {
      r += "&&";
    } else if (t[i] == '_') {
      if (i + 1 < t.size() && t[i + 1] == '_') {
        r += '_';
        ++i;
      } else {
        r += '&';
      }
    } else {
      r += t[i];
    }
  }
  return r;
}

std::string linea_de_ordenes(const std::vector<std::string>& args) {
  std::string r;
  for (const auto& a : args) {
    if (!r.empty()) r += ' ';
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
      r += a;
      continue;
    }
    r += '"';
    size_t barras = 0;
    for (char c : a) {
      if (c == '\\') {
        ++barras;
        continue;
      }
      // One backslash before a quote becomes three: two for itself and one for the quote.
      if (c == '"') r.append(barras * 2 + 1, '\\');
      else r.append(barras, '\\');
      barras = 0;
      r += c;
    }
    // These stand before the closing quote; undoubled, the last one would escape it.
    r.append(barras * 2, '\\');
    r += '"';
  }
  return r;
}

}  // namespace plataforma
