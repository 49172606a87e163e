#include "comun/texto.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace comun {

std::string decimal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // The shortest round-trip digits decide the notation: exponent form from
  // 1e16 up and below 1e-4, fixed with a fraction otherwise.
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, sci.ptr);
  int exp10 = std::atoi(s.c_str() + s.find('e') + 1);
  if (d != 0.0 && (exp10 < -4 || exp10 >= 16)) return s;
  auto fix = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string f(buf, fix.ptr);
  if (f.find('.') == std::string::npos) f += ".0";
  return f;
}

std::string texto(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return v.get_ref<const std::string&>();
    case json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case json::value_t::number_float:
      return decimal(v.get<double>());
    case json::value_t::boolean:
      return v.get<bool>() ? "True" : "False";
    case json::value_t::null:
    case json::value_t::discarded:
      return "null";
    default:
      return v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

std::string texto(const json* v) { return v ? texto(*v) : std::string("null"); }

Clave clave(const json* v) {
  if (!v || v->is_null()) return Clave{true, ""};
  return Clave{false, texto(*v)};
}

const json* miembro(const json& o, const std::string& k) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

namespace {

// The code point of the well-formed UTF-8 sequence at s[i], and its length in
// `n`; -1 when the bytes there are no well-formed sequence: a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate,
// anything above U+10FFFF, or NUL (a text holding NUL is no valid text here).
long punto_en(const std::string& s, size_t i, size_t& n) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = b(i);
  if (c == 0) return -1;
  if (c < 0x80) return n = 1, static_cast<long>(c);
  unsigned largo, minimo, cp;
  if (c >= 0xC2 && c <= 0xDF) largo = 2, minimo = 0x80, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) largo = 3, minimo = 0x800, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) largo = 4, minimo = 0x10000, cp = c & 0x07;
  else return -1;
  if (i + largo > s.size()) return -1;
  for (unsigned k = 1; k < largo; ++k) {
    unsigned d = b(i + k);
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  n = largo;
  return static_cast<long>(cp);
}

// Unicode white space as GLib's g_unichar_isspace counts it: tab, line feed,
// carriage return, form feed (not the vertical tab) and the space, line and
// paragraph separators (Zs, Zl, Zp).
bool blanco(long cp) {
  switch (cp) {
    case '\t': case '\n': case '\r': case '\f': case ' ':
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string recortar(const std::string& s) {
  if (!utf8_valido(s)) return s;
  size_t ini = 0, n = 0;
  while (ini < s.size() && blanco(punto_en(s, ini, n))) ini += n;
  size_t fin = ini;  // the end of the last code point that is no white space
  for (size_t i = ini; i < s.size(); i += n)
    if (!blanco(punto_en(s, i, n))) fin = i + n;
  return s.substr(ini, fin - ini);
}

int signo_de_decimal(const std::string& s, size_t i, size_t fin) {
  auto digito = [&](size_t p) { return p < fin && s[p] >= '0' && s[p] <= '9'; };
  size_t ini = i;
  if (i < fin && (s[i] == '+' || s[i] == '-')) ++i;
  int signo = static_cast<int>(i - ini);
  size_t cifras = 0;
  while (digito(i)) ++i, ++cifras;
  if (i < fin && s[i] == '.') {
    ++i;
    while (digito(i)) ++i, ++cifras;
  }
  if (cifras == 0) return -1;
  if (i < fin && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < fin && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (digito(i)) ++i, ++exp;
    if (exp == 0) return -1;
  }
  return i == fin ? signo : -1;
}

void anadir_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool utf8_valido(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += n)
    if (punto_en(s, i, n) < 0) return false;
  return true;
}

std::string utf8_reparado(const std::string& s) {
  std::string r;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += n) {
    if (punto_en(s, i, n) >= 0) {
      r.append(s, i, n);
    } else {
      r += "\xEF\xBF\xBD";
      n = 1;
    }
  }
  return r;
}

}  // namespace comun
