#include "comun/texto.h"

#include <glib.h>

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

std::string minusculas(const std::string& s) {
  gchar* r = g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(r);
  g_free(r);
  return out;
}

std::string mayusculas(const std::string& s) {
  gchar* r = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(r);
  g_free(r);
  return out;
}

std::string recortar(const std::string& s) {
  if (!utf8_valido(s)) return s;
  const char* ini = s.c_str();
  const char* fin = ini + s.size();
  while (ini < fin && g_unichar_isspace(g_utf8_get_char(ini))) ini = g_utf8_next_char(ini);
  while (fin > ini) {
    const char* prev = g_utf8_find_prev_char(ini, fin);
    if (!prev || !g_unichar_isspace(g_utf8_get_char(prev))) break;
    fin = prev;
  }
  return std::string(ini, fin);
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
  return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

}  // namespace comun
