/*
 * Sheets are composed in memory and then written through libxlsxwriter. Values and style layers
 * gather in a Lienzo keyed by row and column, where a later style overrides just the attributes it
 * sets, so fills, fonts and borders can come from separate calls. Once composition is done, volcar
 * walks the rows upwards, turns each cell's style into a shared library format through the cache
 * in Formatos, and passes the value to escribir_valor, which picks the library call by JSON type.
 * Lienzo positions are 1-based and the library's are 0-based; volcar converts between them.
 */
#include "libro/estilos.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "comun/texto.h"
#include "libro/texto_xml.h"

namespace libro {

lxw_color_t color_lxw(std::uint32_t c) { return c == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : c; }

// The inner quotes make Bs and $ literal text in the format code. Test the result for nullptr
// before building a std::string from it, as Estilo::formato would.
const char* FORMATOS(const std::string& tipo) {
  if (tipo == "bs") return "\"Bs \"#,##0.00";
  if (tipo == "usd") return "\"$\"#,##0.00";
  if (tipo == "num") return "#,##0.00";
  if (tipo == "entero") return "0";
  if (tipo == "texto") return "@";
  return nullptr;
}

// What counts is whether an attribute is set, not its value: a borde set to false switches off an
// earlier true. A font is replaced whole, so size, weight and colour change together.
Estilo sobre(Estilo b, const Estilo& e) {
  if (e.fuente) b.fuente = e.fuente;
  if (e.relleno) b.relleno = e.relleno;
  if (e.borde) b.borde = e.borde;
  if (e.horizontal) b.horizontal = e.horizontal;
  if (e.vertical) b.vertical = e.vertical;
  if (e.sangria) b.sangria = e.sangria;
  if (e.ajustar) b.ajustar = e.ajustar;
  if (e.formato) b.formato = e.formato;
  return b;
}

std::uint32_t color_de(const json& v, const std::string& que) {
  std::string s = v.is_string() ? v.get<std::string>() : "";
  size_t i = s.find_first_not_of('#');
  s = i == std::string::npos ? "" : s.substr(i);
  bool ok = v.is_string() && s.size() == 6;
  std::uint32_t c = 0;
  // Each digit shifts the total by four bits: "1A" gives 1 * 16 + 10 = 26. A bad digit counts as 0
  // and clears ok, so the loop can finish and the error below quotes the value as it was given.
  for (char ch : s) {
    int h = (ch >= '0' && ch <= '9') ? ch - '0'
            : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
            : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                       : -1;
    if (h < 0) ok = false;
    c = c * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
  }
  if (!ok) throw std::runtime_error("El color " + comun::texto(v) + " de " + que + " no es un color #RRGGBB.");
  return c;
}

// Value and formula flag are replaced, while the style is layered, so a fill laid earlier by
// pintar survives. The cell is created if it does not exist.
void poner(Lienzo& l, long fila, int col, json valor, const Estilo& e, bool formula) {
  Celda& c = l.celdas[{fila, col}];
  c.valor = std::move(valor);
  c.formula = formula;
  c.estilo = sobre(std::move(c.estilo), e);
}

// A cell that did not exist is created with a null value, which volcar writes as a styled blank.
void pintar(Lienzo& l, long fila, int col, const Estilo& e) {
  Celda& c = l.celdas[{fila, col}];
  c.estilo = sobre(std::move(c.estilo), e);
}

void _banda(Lienzo& l, const std::string& titulo, const std::string& sub, int ancho, std::uint32_t color) {
  ancho = std::max(ancho, 1);
  for (long f : {1L, 2L}) {
    // A one-column band gets no merge, because the library rejects a merge of a single cell.
    if (ancho > 1) l.uniones.push_back({f, {1, ancho}});
    for (int c = 1; c <= ancho; ++c) pintar(l, f, c, Estilo{.relleno = color});
  }
  Estilo alin{.vertical = LXW_ALIGN_VERTICAL_CENTER, .sangria = 1};
  poner(l, 1, 1, titulo, sobre(alin, Estilo{.fuente = F_TIT}));
  poner(l, 2, 1, sub, sobre(alin, Estilo{.fuente = F_SUB}));
  l.altos[1] = 25;
  l.altos[2] = 15;
}

void _cabecera(Lienzo& l, const std::vector<std::string>& titulos, std::uint32_t color) {
  Estilo e{.fuente = Fuente{10, true, color},
           .relleno = RELLENO_CABECERA,
           .borde = true,
           .horizontal = LXW_ALIGN_CENTER,
           .vertical = LXW_ALIGN_VERTICAL_CENTER,
           .ajustar = true};
  // Index 0 goes to column 1, in the row just below the two band rows.
  for (size_t i = 0; i < titulos.size(); ++i) poner(l, 3, static_cast<int>(i) + 1, titulos[i], e);
  l.altos[3] = 24;
}

void volcar_cabecera(lxw_worksheet* ws, const std::vector<double>& anchos) {
  for (size_t i = 0; i < anchos.size(); ++i)
    worksheet_set_column(ws, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), anchos[i], nullptr);
  worksheet_freeze_panes(ws, 3, 0);
}

lxw_format* formato(Formatos& f, const Estilo& e) {
  // A style with nothing but the fill 0x0E0E18 gives the key "-,921112,0,0,0,0,0,".
  std::string clave;
  // The key holds no text that depends on the locale (to_string of a double does).
  auto add = [&](auto v) {
    if constexpr (std::is_floating_point_v<decltype(v)>)
      clave += comun::decimal(v) + ",";
    else
      clave += std::to_string(v) + ",";
  };
  if (e.fuente) add(e.fuente->tam), add(e.fuente->negrita), add(e.fuente->color);
  else clave += "-,";
  // An unset fill needs its own mark, since 0 is a real colour (black).
  e.relleno ? add(*e.relleno) : void(clave += "-,");
  add(e.borde.value_or(false));
  add(e.horizontal.value_or(0)), add(e.vertical.value_or(0)), add(e.sangria.value_or(0)),
      add(e.ajustar.value_or(false));
  // The format code goes last because it may hold commas itself, as "#,##0.00" does, and would
  // otherwise blur the field limits.
  clave += e.formato.value_or("");
  auto it = f.hechos.find(clave);
  if (it != f.hechos.end()) return it->second;
  lxw_format* x = workbook_add_format(f.wb);
  if (e.fuente) {
    format_set_font_name(x, "Calibri");
    format_set_font_size(x, e.fuente->tam);
    if (e.fuente->negrita) format_set_bold(x);
    format_set_font_color(x, color_lxw(e.fuente->color));
  }
  if (e.relleno) {
    format_set_pattern(x, LXW_PATTERN_SOLID);
    format_set_bg_color(x, color_lxw(*e.relleno));
  }
  if (e.borde.value_or(false)) {
    format_set_border(x, LXW_BORDER_THIN);
    format_set_border_color(x, COLOR_BORDE);
  }
  if (e.horizontal) format_set_align(x, *e.horizontal);
  if (e.vertical) format_set_align(x, *e.vertical);
  if (e.sangria) format_set_indent(x, static_cast<std::uint8_t>(*e.sangria));
  if (e.ajustar.value_or(false)) format_set_text_wrap(x);
  if (e.formato) format_set_num_format(x, e.formato->c_str());
  // The workbook owns the format, so the cached pointers are valid only until it is closed.
  f.hechos.emplace(clave, x);
  return x;
}

namespace {

// Whether a text goes to the library as it is: short enough that its UTF-16
// units cannot pass the limit (no more than its bytes), well-formed UTF-8, and
// nothing that must be escaped or dropped first.
bool tal_cual(const std::string& s) {
  // "_x" may begin an _xHHHH_ escape, which Excel would decode; a NUL would end the C string
  // early; the two byte sequences are U+FFFE and U+FFFF, which XML does not allow.
  return s.size() <= MAX_CELDA && s.find("_x") == std::string::npos && s.find('\0') == std::string::npos &&
         s.find("\xEF\xBF\xBE") == std::string::npos && s.find("\xEF\xBF\xBF") == std::string::npos &&
         comun::utf8_valido(s);
}

lxw_error escribir_texto(lxw_worksheet* ws, lxw_row_t fila, lxw_col_t col, const std::string& s, lxw_format* fmt,
                         bool* cortado) {
  if (tal_cual(s)) return worksheet_write_string(ws, fila, col, s.c_str(), fmt);
  TextoCelda t = texto_para_celda(s);
  // Only this path sets the flag; escribir_valor has already reset it for texts written as they
  // are.
  if (cortado) *cortado = t.cortado;
  return worksheet_write_string(ws, fila, col, t.texto.c_str(), fmt);
}

}  // namespace

lxw_error escribir_valor(lxw_worksheet* ws, lxw_row_t fila, lxw_col_t col, const json& v, lxw_format* fmt,
                         bool formula, bool* cortado) {
  if (cortado) *cortado = false;
  // A formula's value must be a JSON string, or get_ref throws.
  if (formula)
    return worksheet_write_formula_str(ws, fila, col, texto_de_formula(v.get_ref<const std::string&>()).c_str(), fmt,
                                       "");
  switch (v.type()) {
    case json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      if (s.empty()) return fmt ? worksheet_write_blank(ws, fila, col, fmt) : LXW_NO_ERROR;
      return escribir_texto(ws, fila, col, s, fmt, cortado);
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: {
      // Integers beyond 2^53 may be rounded here, as a cell number is a double.
      double d = v.get<double>();
      if (std::isfinite(d)) return worksheet_write_number(ws, fila, col, d, fmt);
      // A cell cannot store NaN or infinity as a number, so they are written as text.
      return worksheet_write_string(ws, fila, col, comun::texto(v).c_str(), fmt);
    }
    case json::value_t::boolean:
      return worksheet_write_boolean(ws, fila, col, v.get<bool>(), fmt);
    case json::value_t::null:
    case json::value_t::discarded:
      return fmt ? worksheet_write_blank(ws, fila, col, fmt) : LXW_NO_ERROR;
    default:
      // Arrays, objects and binary values are written in their text form.
      return escribir_texto(ws, fila, col, comun::texto(v), fmt, cortado);
  }
}

lxw_error volcar(const Lienzo& l, lxw_worksheet* ws, Formatos& f, std::vector<std::pair<long, int>>* cortadas) {
  lxw_error primero = LXW_NO_ERROR;
  // An error does not stop the writing; only the first one is kept.
  auto anotar = [&](lxw_error e) {
    if (primero == LXW_NO_ERROR) primero = e;
  };
  auto alto = l.altos.begin();
  auto celda = l.celdas.begin();
  // Rows in order: its height, its merges, then its cells.
  while (celda != l.celdas.end() || alto != l.altos.end()) {
    // The next row is the smaller of the next cell's and the next height's: cells in rows 1 and 5
    // with heights for 1 and 3 visit 1, 3, 5. A merge is therefore written only if its row has a
    // cell or a height.
    long fila = celda != l.celdas.end() ? celda->first.first : alto->first;
    if (alto != l.altos.end()) fila = std::min(fila, alto->first);
    lxw_row_t r = static_cast<lxw_row_t>(fila - 1);
    if (alto != l.altos.end() && alto->first == fila) {
      anotar(worksheet_set_row(ws, r, alto->second, nullptr));
      ++alto;
    }
    for (auto u = l.uniones.begin(); u != l.uniones.end(); ++u) {
      if (u->first != fila) continue;
      auto c0 = l.celdas.find({fila, u->second.first});
      lxw_format* fmt = c0 != l.celdas.end() ? formato(f, c0->second.estilo) : nullptr;
      // The merge writes an empty text and blanks over its range, so it must come before the cell
      // loop, which then puts the real values and styles in place.
      anotar(worksheet_merge_range(ws, r, static_cast<lxw_col_t>(u->second.first - 1), r,
                                   static_cast<lxw_col_t>(u->second.second - 1), "", fmt));
    }
    for (; celda != l.celdas.end() && celda->first.first == fila; ++celda) {
      const Celda& c = celda->second;
      bool cortado = false;
      anotar(escribir_valor(ws, r, static_cast<lxw_col_t>(celda->first.second - 1), c.valor,
                            formato(f, c.estilo), c.formula, &cortado));
      if (cortado && cortadas) cortadas->push_back(celda->first);
    }
  }
  return primero;
}

}  // namespace libro
