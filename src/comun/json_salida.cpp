#include "comun/json_salida.h"

#include <cmath>
#include <cstring>
#include <string>

namespace comun {

namespace {

// Length of the valid UTF-8 sequence at s[i] (a byte of 0x80 or more), or 0
// when it is none: the same sequences the library's own decoder accepts (no
// overlong forms, no surrogates, nothing past U+10FFFF).
size_t largo_utf8(const std::string& s, size_t i) {
  const size_t n = s.size();
  auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    if (k >= n) return false;
    unsigned char c = static_cast<unsigned char>(s[k]);
    return c >= lo && c <= hi;
  };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

bool utf8_valido(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t l = largo_utf8(s, i);
    if (!l) return false;
    i += l;
  }
  return true;
}

// Writes the library's compact text of a value into a buffer handed to the
// stream in large pieces. Texts in valid UTF-8, numbers and the structure are
// written here as the library writes them; anything else (a text with invalid
// UTF-8, binary values) is written by the library itself.
struct Escritor {
  std::FILE* f;
  std::string buf;

  explicit Escritor(std::FILE* salida) : f(salida) { buf.reserve(1 << 16); }
  ~Escritor() { vaciar(); }
  void vaciar() {
    if (!buf.empty()) std::fwrite(buf.data(), 1, buf.size(), f);
    buf.clear();
  }
  void poner(const char* s, size_t n) {
    buf.append(s, n);
    if (buf.size() >= (1 << 16)) vaciar();
  }
  void poner(char c) {
    buf.push_back(c);
    if (buf.size() >= (1 << 16)) vaciar();
  }

  void texto(const std::string& s) {
    if (!utf8_valido(s)) {
      std::string t = json(s).dump(-1, ' ', false, json::error_handler_t::replace);
      poner(t.data(), t.size());
      return;
    }
    poner('"');
    size_t desde = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      poner(s.data() + desde, i - desde);
      desde = i + 1;
      switch (c) {
        case '"': poner("\\\"", 2); break;
        case '\\': poner("\\\\", 2); break;
        case '\b': poner("\\b", 2); break;
        case '\t': poner("\\t", 2); break;
        case '\n': poner("\\n", 2); break;
        case '\f': poner("\\f", 2); break;
        case '\r': poner("\\r", 2); break;
        default: {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          poner(u, 6);
        }
      }
    }
    poner(s.data() + desde, s.size() - desde);
    poner('"');
  }

  void valor(const json& v) {
    char num[64];
    switch (v.type()) {
      case json::value_t::object: {
        poner('{');
        bool primero = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (!primero) poner(',');
          primero = false;
          texto(it.key());
          poner(':');
          valor(it.value());
        }
        poner('}');
        return;
      }
      case json::value_t::array: {
        poner('[');
        bool primero = true;
        for (const json& e : v) {
          if (!primero) poner(',');
          primero = false;
          valor(e);
        }
        poner(']');
        return;
      }
      case json::value_t::string:
        texto(v.get_ref<const std::string&>());
        return;
      case json::value_t::boolean:
        v.get<bool>() ? poner("true", 4) : poner("false", 5);
        return;
      case json::value_t::null:
        poner("null", 4);
        return;
      case json::value_t::number_integer: {
        int n = std::snprintf(num, sizeof num, "%lld", static_cast<long long>(v.get<std::int64_t>()));
        poner(num, static_cast<size_t>(n));
        return;
      }
      case json::value_t::number_unsigned: {
        int n = std::snprintf(num, sizeof num, "%llu", static_cast<unsigned long long>(v.get<std::uint64_t>()));
        poner(num, static_cast<size_t>(n));
        return;
      }
      case json::value_t::number_float: {
        double d = v.get<double>();
        if (!std::isfinite(d)) {
          poner("null", 4);
          return;
        }
        // The library's own shortest form of a double.
        char* fin = nlohmann::detail::to_chars(num, num + sizeof num, d);
        poner(num, static_cast<size_t>(fin - num));
        return;
      }
      default: {
        std::string t = v.dump(-1, ' ', false, json::error_handler_t::replace);
        poner(t.data(), t.size());
      }
    }
  }
};

}  // namespace

void escribir_json(const json& v, std::FILE* salida) {
  Escritor e(salida);
  e.valor(v);
}

}  // namespace comun
