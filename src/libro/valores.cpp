// Typing of cell values (_txt, _num, _valor) and date placeholders (_fechas).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "comun/fechas.h"
#include "comun/texto.h"
#include "libro/libro.h"
#include "libro/valores.h"

namespace libro {

namespace {
bool digito(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool es_tipo(const std::string& t) {
  return t == "bs" || t == "usd" || t == "num" || t == "entero" || t == "texto";
}

// Parses the digits without their sign, because `from_chars` rejects a leading plus; the sign is
// applied again at the end.
std::optional<double> decimal_de_texto(const std::string& entrada) {
  std::string s = comun::recortar(entrada);
  size_t n = s.size();
  int signo = comun::signo_de_decimal(s, 0, n);
  if (signo < 0) return std::nullopt;
  bool negativo = signo == 1 && s[0] == '-';
  size_t ini = static_cast<size_t>(signo);
  double d = 0;
  auto r = std::from_chars(s.data() + ini, s.data() + n, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range: an underflow reads as zero, an overflow is no finite number.
    // The order of magnitude decides which one it is.
    long long mag = 0, exp = 0;
    size_t e = s.find_first_of("eE", ini);
    if (e != std::string::npos) {
      auto re = std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + n, exp);
      // An exponent too long for 64 bits is replaced by one large enough to outweigh the digits of
      // any ordinary text.
      if (re.ec != std::errc()) exp = s[e + 1] == '-' ? -1000000 : 1000000;
    }
    size_t fin = e == std::string::npos ? n : e;
    size_t punto = s.find('.', ini);
    if (punto == std::string::npos || punto > fin) punto = fin;
    size_t primero = s.find_first_of("123456789", ini);
    if (primero == std::string::npos || primero >= fin) return 0.0;
    // The position of the first nonzero digit relative to the point: "1e400" gives 1 + 400, too
    // large, so nothing; "0.001e-400" gives -2 - 400, so zero.
    mag = primero < punto ? static_cast<long long>(punto - primero) : -static_cast<long long>(primero - punto - 1);
    if (mag + exp > 0) return std::nullopt;
    d = 0;
  } else if (r.ec != std::errc() || r.ptr != s.data() + n) {
    // Parsing must reach the end of the text, so "12abc" is rejected instead of reading as 12.
    return std::nullopt;
  }
  if (!std::isfinite(d)) return std::nullopt;
  return negativo ? -d : d;
}

std::string _txt(const json* v) {
  if (!v || v->is_null()) return "";
  return comun::recortar(comun::texto(*v));
}

// Never fails: null, unreadable or non-finite values give 0. A comma counts as a decimal point, so
// "1,5" reads as 1.5, while "1.234,5" ends up with two points and gives 0.
double _num(const json* v) {
  if (!v || v->is_null()) return 0.0;
  if (v->is_number()) {
    double d = v->get<double>();
    return std::isfinite(d) ? d : 0.0;
  }
  std::string t = comun::texto(*v);
  for (char& c : t)
    if (c == ',') c = '.';
  return decimal_de_texto(t).value_or(0.0);
}

json _valor(const json* v, const std::string& tipo) {
  if (tipo == "bs" || tipo == "usd" || tipo == "num") return _num(v);
  if (tipo == "entero") {
    // Integers skip the route through double, which would round values beyond 2^53.
    if (v && v->is_number_integer()) return v->get<std::int64_t>();
    double d = std::trunc(_num(v));
    // Whole numbers beyond 64 bits stop at the largest integer of their sign.
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    // The limits are tested before the cast, since converting an out-of-range double to an integer
    // is undefined.
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  return _txt(v);
}

json _fechas(const json& v) { return fechas_desde(v, comun::hoy()); }

// Replaces {hoy}, {hoy+N} and {hoy-N}, counting N in days; values that are not strings come back
// unchanged.
json fechas_desde(const json& v, const std::string& hoy) {
  if (!v.is_string()) return v;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.find("{hoy") == std::string::npos) return v;
  static const long long primero = *comun::dias_de_iso("0001-01-01");
  static const long long ultimo = *comun::dias_de_iso("9999-12-31");
  // `hoy` must be a date that `dias_de_iso` accepts, because the result is dereferenced without a
  // check.
  const long long base = *comun::dias_de_iso(hoy);
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t p = s.find("{hoy", i);
    if (p == std::string::npos) break;
    out.append(s, i, p - i);
    size_t j = p + 4;
    std::optional<long long> dia;
    if (j < s.size() && s[j] == '}') {
      dia = base;
      ++j;
    } else if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      bool menos = s[j] == '-';
      size_t k = j + 1;
      while (k < s.size() && digito(s[k])) ++k;
      size_t cifras = k - j - 1;
      if (cifras > 0 && k < s.size() && s[k] == '}') {
        // An offset that leaves the years 1 to 9999 keeps its placeholder.
        if (cifras <= 9) {
          // Nine digits at most keep `stoll` and the sum that follows from overflowing.
          long long n = std::stoll(s.substr(j + 1, cifras));
          long long d = menos ? base - n : base + n;
          if (d >= primero && d <= ultimo) dia = d;
        }
        if (dia) j = k + 1;
      }
    }
    if (dia) {
      out += *dia == base ? hoy : comun::iso_de_dias(*dia);
      i = j;
    } else {
      // Only the opening is copied here; the scan resumes right after it, so the remainder of an
      // unrecognised placeholder such as "{hoy+x}" follows as ordinary text.
      out += "{hoy";
      i = p + 4;
    }
  }
  out.append(s, i, std::string::npos);
  return out;
}

}  // namespace libro
