#include "servicios/numeros.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "comun/texto.h"

namespace app {

namespace {
bool blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::optional<double> _leer_decimal(const std::string& s) {
  size_t i = 0, fin = s.size();
  while (i < fin && blanco(s[i])) ++i;
  while (fin > i && blanco(s[fin - 1])) --fin;
  // The grammar is checked by hand: from_chars alone would also take "inf",
  // "nan" and hexadecimal forms.
  int signo = comun::signo_de_decimal(s, i, fin);
  if (signo < 0) return std::nullopt;
  bool negativo = signo == 1 && s[i] == '-';
  size_t inicio = i + static_cast<size_t>(signo);
  double d = 0;
  // Out of the range of a double (1e400, 1e-400) counts as unreadable.
  auto r = std::from_chars(s.data() + inicio, s.data() + fin, d);
  if (r.ec != std::errc() || r.ptr != s.data() + fin || !std::isfinite(d)) return std::nullopt;
  return negativo ? -d : d;
}

std::string _fijo(double d, int decimales) {
  std::vector<char> buf(400);
  for (;;) {
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed, decimales);
    if (r.ec == std::errc()) return std::string(buf.data(), r.ptr);
    buf.resize(buf.size() * 2);
  }
}

std::optional<double> _numero(const json* v) {
  if (!v || v->is_null()) return 0.0;
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    if (s.empty()) return 0.0;
    return _leer_decimal(s);
  }
  return std::nullopt;
}

}  // namespace app
