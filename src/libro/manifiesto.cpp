/*
 * Turns the loosely typed manifest JSON into small C++ records for the workbook code. Names and
 * keys are copied, while widths, defaults, help texts and the sheet object stay as pointers into
 * the manifest, so the manifest must outlive the records and stay unchanged. The first entry that
 * breaks a rule stops the read with an exception, and no partial list is returned.
 */
#include "libro/manifiesto.h"

#include <stdexcept>

#include "comun/texto.h"

namespace libro::man {

namespace {

[[noreturn]] void falla(const std::string& msg) { throw std::runtime_error(msg); }

// Answers a reference into `o`, not a copy. Only presence and type are checked, so an empty text
// passes. `que` is the whole error message.
const std::string& texto_requerido(const json& o, const std::string& k, const std::string& que) {
  const json* v = comun::miembro(o, k);
  if (!v || !v->is_string()) falla(que);
  return v->get_ref<const std::string&>();
}

// A column's heading: its `titulo` when that is a non-empty text, else its
// key. Only the header cell shows it; rows are read by position.
std::string titulo_de_columna(const json& c, const std::string& k) {
  const json* t = comun::miembro(c, "titulo");
  return t && t->is_string() && !t->get_ref<const std::string&>().empty() ? t->get<std::string>() : k;
}

}  // namespace

// The test is on type and not on content: the text "0" is true, while 0 and "" are false.
bool verdadero(const json* v) {
  if (!v) return false;
  switch (v->type()) {
    case json::value_t::null: return false;
    case json::value_t::boolean: return v->get<bool>();
    case json::value_t::number_integer: return v->get<std::int64_t>() != 0;
    case json::value_t::number_unsigned: return v->get<std::uint64_t>() != 0;
    case json::value_t::number_float: return v->get<double>() != 0.0;
    case json::value_t::string: return !v->get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object: return !v->empty();
    default: return false;
  }
}

// With `cols` false the columns are neither read nor checked, so a sheet without a `cols` list
// still passes.
std::vector<Hoja> hojas(const json& man, bool cols) {
  const json* hs = comun::miembro(man, "hojas");
  if (!hs || !hs->is_array()) falla("El manifiesto no tiene la lista 'hojas'.");
  std::vector<Hoja> out;
  for (const json& h : *hs) {
    Hoja hoja;
    hoja.def = &h;
    hoja.nombre = texto_requerido(h, "nombre", "Una hoja del manifiesto no tiene 'nombre'.");
    if (cols) {
      const json* cs = comun::miembro(h, "cols");
      if (!cs || !cs->is_array()) falla("La hoja '" + hoja.nombre + "' no tiene la lista 'cols'.");
      for (const json& c : *cs) {
        Columna col;
        col.k = texto_requerido(c, "k", "Una columna de la hoja '" + hoja.nombre + "' no tiene 'k'.");
        const json* t = comun::miembro(c, "tipo");
        // A type that is not a text is turned into one; null counts as absent.
        col.tipo = (t && t->is_string()) ? t->get<std::string>() : (t && !t->is_null() ? comun::texto(*t) : "texto");
        col.w = comun::miembro(c, "w");
        const json* ed = comun::miembro(c, "editable");
        // An absent key means editable, but an explicit null means not editable.
        col.editable = !ed || verdadero(ed);
        col.titulo = titulo_de_columna(c, col.k);
        hoja.cols.push_back(std::move(col));
      }
    }
    out.push_back(std::move(hoja));
  }
  return out;
}

std::vector<EntradaConfig> config(const json& man) {
  std::vector<EntradaConfig> out;
  const json* cf = comun::miembro(man, "config");
  if (!cf || cf->is_null()) return out;
  if (!cf->is_array()) falla("La clave 'config' del manifiesto no es una lista.");
  for (const json& e : *cf) {
    // The size is tested before any element is read, since indexing a const array past its end is
    // undefined.
    if (!e.is_array() || e.size() < 2 || !e[0].is_string())
      falla("Una entrada de 'config' del manifiesto no tiene clave y valor.");
    out.push_back({e[0].get<std::string>(), &e[1], e.size() > 2 ? &e[2] : nullptr});
  }
  return out;
}

}  // namespace libro::man
