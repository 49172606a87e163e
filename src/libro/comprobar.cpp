/*
 * Looks for what Excel would refuse and returns the first fault as a Spanish message, or "" when
 * there is none; nothing is written or changed. Sheet names go through an ordered chain of tests,
 * then a search for repeats. The Panel check walks the KPIs and then the blocks, handing each
 * formula it finds to fallo_de_formula, which measures the whole text and its longest quoted part.
 * Lengths are in UTF-16 units, not bytes.
 */
#include "libro/comprobar.h"

#include <algorithm>

#include "comun/texto.h"
#include "libro/texto_xml.h"

namespace libro {

namespace {

// A control character (tab and line end too: an attribute's value turns them
// into spaces) or one that XML cannot hold.
bool tiene_prohibidos(const std::string& s) {
  // The cast matters where char is signed: the bytes of "ñ" would be negative, hence below 0x20,
  // and the name refused.
  return texto_sin_prohibidos(s) != s ||
         std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The longest text between double quotes in a formula, in UTF-16 units (a
// doubled quote inside stands for one).
size_t texto_mas_largo(const std::string& f) {
  size_t mas = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '"') continue;
    std::string t;
    size_t j = i + 1;
    for (; j < f.size(); ++j) {
      if (f[j] != '"') {
        // Bytes are gathered first and measured once the text ends, so a multi-byte character is
        // never counted in pieces. "a""b" gives a"b, 3 units.
        t += f[j];
      } else if (j + 1 < f.size() && f[j + 1] == '"') {
        t += '"';
        ++j;
      } else {
        break;
      }
    }
    mas = std::max(mas, unidades_utf16(t));
    // `j` is on the closing quote and the loop steps past it, so it is not taken for an opening
    // one. An unclosed text runs to the end and still counts.
    i = j;
  }
  return mas;
}

// Why a formula as the manifest writes it (with its "=") would not load.
std::string fallo_de_formula(const std::string& f) {
  // Exactly 8,192 units pass; 8,193 fail. The wording starts with a verb because fallo_de_panel
  // puts the formula's place before it.
  if (unidades_utf16(f) > MAX_FORMULA) return "tiene más de 8.192 caracteres, lo más que Excel admite en una fórmula";
  if (texto_mas_largo(f) > MAX_TEXTO_FORMULA)
    return "tiene un texto entre comillas de más de 255 caracteres, lo más que Excel admite en una fórmula";
  return "";
}

bool es_formula(const json& v) {
  // A lone "=" is plain text here. The type test comes first because get_ref throws on a value
  // that is no string.
  return v.is_string() && v.get_ref<const std::string&>().size() >= 2 && v.get_ref<const std::string&>()[0] == '=';
}

// A label as a message shows it: its first 60 characters.
std::string visible(const json& v) {
  std::string t = v.is_string() ? v.get<std::string>() : comun::texto(v);
  size_t n = 0;
  // UTF-8 continuation bytes are not counted, so the cut falls where the 61st character starts and
  // never splits one.
  for (size_t i = 0; i < t.size(); ++i)
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80 && ++n > 60) return t.substr(0, i) + "…";
  return t;
}

}  // namespace

std::string fallo_de_nombres(const std::vector<std::string>& nombres) {
  // Reserved names are seeded in lower case, the form each name is compared in: after "Datos",
  // "DATOS" is a repeat.
  std::vector<std::string> vistos = {"config", "panel"};
  for (const std::string& n : nombres) {
    std::string por_que;
    if (!comun::utf8_valido(n)) por_que = "no es texto UTF-8";
    else if (n.empty() || unidades_utf16(n) > MAX_NOMBRE_HOJA) por_que = "Excel admite de 1 a 31 caracteres";
    else if (n.find_first_of(":\\/?*[]") != std::string::npos) por_que = "lleva alguno de : \\ / ? * [ ]";
    else if (n.front() == '\'' || n.back() == '\'') por_que = "empieza o termina con un apóstrofo";
    else if (tiene_prohibidos(n)) por_que = "lleva caracteres de control";
    if (!por_que.empty()) return "El nombre de hoja '" + n + "' no sirve como nombre de hoja de Excel: " + por_que + ".";
    std::string m = comun::minusculas(n);
    if (std::find(vistos.begin(), vistos.end(), m) != vistos.end())
      return "El nombre de hoja '" + n + "' está repetido o es reservado.";
    vistos.push_back(m);
  }
  return "";
}

std::string fallo_de_panel(const json& man) {
  const json* pan = comun::miembro(man, "panel");
  if (!pan || !pan->is_object()) return "";
  auto fallo = [](const std::string& donde, const std::string& f) {
    std::string p = fallo_de_formula(f);
    return p.empty() ? p : "la fórmula " + donde + " del Panel " + p + ".";
  };
  if (const json* ks = comun::miembro(*pan, "kpis"); ks && ks->is_array()) {
    // Only the first six are drawn.
    for (size_t i = 0; i < ks->size() && i < 6; ++i) {
      const json& k = (*ks)[i];
      if (!k.is_array() || k.size() < 2 || !es_formula(k[1])) continue;
      if (auto f = fallo("del KPI «" + visible(k[0]) + "»", k[1].get<std::string>()); !f.empty()) return f;
    }
  }
  if (const json* bs = comun::miembro(*pan, "bloques"); bs && bs->is_array()) {
    for (const json& b : *bs) {
      const json* titulo = comun::miembro(b, "titulo");
      const std::string bloque = "del bloque «" + (titulo ? visible(*titulo) : std::string()) + "»";
      const json* gen = comun::miembro(b, "generar");
      const json* formula = comun::miembro(b, "formula");
      if (gen && gen->is_string() && gen->get<std::string>() == "semana7") {
        // Here the formula is measured even without a leading "=", and the block's `filas` are not
        // looked at.
        if (!formula || !formula->is_string()) continue;
        // Each day's formula holds its date between quotes.
        std::string f = formula->get<std::string>();
        // The quoted date takes 12 characters in place of 7, so the search resumes just after it
        // and each marker adds 5 to the measured length.
        for (size_t p = f.find("{fecha}"); p != std::string::npos; p = f.find("{fecha}", p + 12))
          f.replace(p, 7, "\"2000-01-01\"");
        if (auto x = fallo(bloque, f); !x.empty()) return x;
        continue;
      }
      const json* filas = comun::miembro(b, "filas");
      if (!filas || !filas->is_array()) continue;
      for (const json& fila : *filas) {
        if (!fila.is_array() || fila.size() < 2 || !es_formula(fila[1])) continue;
        if (auto x = fallo(bloque + " (fila «" + visible(fila[0]) + "»)", fila[1].get<std::string>()); !x.empty())
          return x;
      }
    }
  }
  return "";
}

}  // namespace libro
