/*
 * Builds the Panel sheet in two stages. _panel first turns the manifest and the state's
 * configuration into a plan of cells, row heights, merges and charts, and throws on a malformed
 * entry before any library call is made. volcar_panel then writes that plan into a worksheet, adds
 * the charts and sets up printing. The plan counts rows and columns from 1 and the library counts
 * from 0, so the shift happens while writing.
 */
#include "libro/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "comun/fechas.h"
#include "comun/texto.h"
#include "libro/impresion.h"
#include "libro/manifiesto.h"
#include "libro/texto_xml.h"
#include "libro/valores.h"

namespace libro {

namespace {

// Layout: the background covers rows 1-49 and columns A-Q.
constexpr long FILAS_FONDO = 49;
constexpr int COLUMNAS = 17;
// Two wide columns and a narrow gap, three times over: the pairs start at columns 1, 4 and 7,
// where the KPI cards are placed.
constexpr double ANCHOS[COLUMNAS] = {22, 16, 3, 22, 16, 3, 22, 16, 3, 3, 12, 12, 12, 12, 12, 12, 12};
// Slice colours of a ring chart, used in turn: a seventh slice gets the first colour again.
constexpr std::uint32_t SERIES[] = {0x65A30D, 0x0EA5A0, 0x0284C7, 0xD97706, 0x6366F1, 0xDB2777};
// Chart sizes in EMU, and the library's default chart size in pixels that its
// scales apply to (one pixel is 9,525 EMU).
constexpr double DONA_ANCHO = 3420000, COLUMNAS_ANCHO = 5400000, ALTO_GRAFICO = 2736000;
constexpr double EMU_PIXEL = 9525, ANCHO_BASE = 480, ALTO_BASE = 288;
// The largest row and column an .xlsx sheet can have.
constexpr long MAX_FILA = 1048576;
constexpr int MAX_COL = 16384;

[[noreturn]] void falla(const std::string& msg) { throw std::runtime_error("Panel: " + msg); }

std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : comun::texto(v); }

// A whole number from 1 to `max` (a row or a column); throws otherwise.
long posicion(const json& v, long max, const std::string& que) {
  // Anything but a number becomes 0 here and is refused below. A float with a whole value, such as
  // 3.0, passes; 2.5 does not.
  double d = v.is_number() ? v.get<double>() : 0;
  // The range first: converting a number past what a long holds (2^31 on
  // Windows) is undefined.
  if (!v.is_number() || !(d >= 1 && d <= max) || d != std::floor(d))
    falla(que + " no es una fila o columna válida: " + comun::texto(v));
  return static_cast<long>(d);
}

// A KPI or block value: a text of two or more characters that begins with "="
// is a formula, kept without its "=".
void poner_valor(Lienzo& l, long fila, int col, const json& v, const Estilo& e) {
  if (v.is_string() && v.get_ref<const std::string&>().size() >= 2 && v.get_ref<const std::string&>()[0] == '=')
    poner(l, fila, col, v.get_ref<const std::string&>().substr(1), e, true);
  else
    poner(l, fila, col, v, e);
}

// The number format named by a format key, the `num` format otherwise.
std::string formato_o_num(const json& clave) {
  const char* f = clave.is_string() ? FORMATOS(clave.get<std::string>()) : nullptr;
  return f ? f : FORMATOS("num");
}

// Answers nullptr both when the state has no `config` and when the key is not in it.
const json* config_de(const json& e, const std::string& clave) {
  const json* cfg = comun::miembro(e, "config");
  return cfg ? comun::miembro(*cfg, clave) : nullptr;
}

// The column widths of the sheet in pixels, as spreadsheet programs draw them
// with the default font (a width of w characters is w * 7 + 5 pixels).
double pixeles_columna(int col) {
  // Columns past Q keep the default width of 8.43 characters: 8.43 * 7 + 5 is 64.01, cut to 64
  // pixels. Column A, at 22, gives 159.
  double w = col <= COLUMNAS ? ANCHOS[col - 1] : 8.43;
  return static_cast<int>(w * 7 + 5);
}

}  // namespace

// Finds the last row and column the sheet needs when printed: at least the background, stretched
// by cells and charts that reach past it. Charts have no cells of their own, so their edges are
// worked out from pixel sizes.
std::pair<long, int> extension(const PlanPanel& p) {
  long filas = FILAS_FONDO;
  int cols = COLUMNAS;
  for (const auto& [rc, celda] : p.lienzo.celdas) {
    filas = std::max(filas, rc.first);
    cols = std::max(cols, rc.second);
  }
  for (const Grafico& g : p.graficos) {
    // The chart's right edge: columns from its anchor until its width is used up.
    double ancho = (g.dona ? DONA_ANCHO : COLUMNAS_ANCHO) / EMU_PIXEL;
    int c = g.col_ancla;
    // A ring chart is about 359 pixels wide. Anchored in column A, the running sum goes 159, 276,
    // 302, 461, so it ends in column 4. The column advances before its width is added.
    for (double x = pixeles_columna(c); x < ancho && c < MAX_COL; x += pixeles_columna(++c)) {
    }
    // Its bottom edge, rows from its anchor at their set or default height
    // (points; 20 pixels to 15 points).
    double alto = ALTO_GRAFICO / EMU_PIXEL;
    long f = g.fila_ancla;
    auto pix_fila = [&](long r) {
      auto it = p.lienzo.altos.find(r);
      return (it == p.lienzo.altos.end() ? 15.0 : it->second) * 4 / 3;
    };
    // The chart is about 287 pixels high. Over default rows of 20 pixels the sum passes that at
    // the fifteenth row, so a chart anchored in row 10 ends in row 24.
    for (double y = pix_fila(f); y < alto && f < MAX_FILA; y += pix_fila(++f)) {
    }
    filas = std::max(filas, f);
    cols = std::max(cols, c);
  }
  return {filas, cols};
}

// An absent, null or empty `panel` means the workbook has no Panel sheet. Other values count as
// true here, but _panel accepts only an object.
bool hay_panel(const json& man) { return man::verdadero(comun::miembro(man, "panel")); }

// Lets a configuration value stored as text reach the sheet as a number. One point and one hyphen
// are taken out and the rest must be digits: "12.50" and "-3" pass, while "1e5", "1.2.3" and an
// ISO date come back unchanged. This is only a filter; decimal_de_texto has the last word, and `v`
// is kept when it yields nothing.
json numero_de_panel(const json& v) {
  if (v.is_number()) return v;
  std::string t = comun::texto(v);
  std::string resto = t;
  if (size_t p = resto.find('.'); p != std::string::npos) resto.erase(p, 1);
  if (size_t p = resto.find('-'); p != std::string::npos) resto.erase(p, 1);
  if (resto.empty() || resto.find_first_not_of("0123456789") != std::string::npos) return v;
  auto d = decimal_de_texto(t);
  return d ? json(*d) : v;
}

// Reads a cell reference into (row, column), row first: "B12" gives (12, 2) and "AA5" gives (5,
// 27), as 1 * 26 + 1. Lower case is accepted; "$B$2" is not.
std::pair<long, int> celda_de(const json& ref) {
  std::string s = ref.is_string() ? ref.get<std::string>() : "";
  size_t i = 0;
  long col = 0, fila = 0;
  while (i < s.size() && i < 3 && std::isalpha(static_cast<unsigned char>(s[i])))
    col = col * 26 + (std::toupper(static_cast<unsigned char>(s[i++])) - 'A' + 1);
  // Digits start here. At most eight are taken, so the row fits a 32-bit long before its range is
  // checked.
  size_t cifras = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - cifras < 8)
    fila = fila * 10 + (s[i++] - '0');
  // Refuses a missing letter or digit part, leftover characters, a row that starts with 0 and
  // positions past the sheet's limits. A reference that is not a text was read as "" and fails
  // here too.
  if (cifras == 0 || i == cifras || i != s.size() || s[cifras] == '0' || col > MAX_COL || fila > MAX_FILA)
    falla("'ancla' no es una celda: " + comun::texto(ref));
  return {fila, static_cast<int>(col)};
}

// Seven (label, formula) pairs, oldest first, ending on the day `fin`, or today when `fin` cannot
// be read as an ISO date. If the last day is Sunday the 12th, the labels run from "Lun 06" to "Dom
// 12".
std::vector<std::pair<std::string, std::string>> semana7(const std::string& fin, const std::string& formula) {
  static const char* const DIAS[] = {"Lun", "Mar", "Mie", "Jue", "Vie", "Sab", "Dom"};
  auto d = comun::dias_de_iso(fin);
  long long ultimo = d ? *d : *comun::dias_de_iso(comun::hoy());
  std::vector<std::pair<std::string, std::string>> out;
  for (long long dia = ultimo - 6; dia <= ultimo; ++dia) {
    std::string iso = comun::iso_de_dias(dia);
    std::string valor = formula;
    // The date goes in as a quoted text, ten characters plus two quotes, and the search resumes 12
    // further on, right after it. A formula may hold the mark several times.
    for (size_t p = valor.find("{fecha}"); p != std::string::npos; p = valor.find("{fecha}", p + 12))
      valor.replace(p, 7, "\"" + iso + "\"");
    out.emplace_back(std::string(DIAS[comun::dia_semana(dia)]) + " " + iso.substr(8, 2), valor);
  }
  return out;
}

// A card takes four rows and two columns: accent strip, label, value and footer.
void tarjeta(PlanPanel& p, int col, long fila, const json& etiqueta, const json& formula, const json& fmt,
             const json& pie) {
  Lienzo& l = p.lienzo;
  // The fill is painted on all eight cells first, since the text styles used below set no fill of
  // their own.
  for (long f = fila; f <= fila + 3; ++f)
    for (int c = col; c <= col + 1; ++c) pintar(l, f, c, Estilo{.relleno = f == fila ? p.acento : TARJ});
  // A thin strip, and a taller row for the large value. extension() reads these heights too when
  // it measures a chart that spans them.
  l.altos[fila] = 4;
  l.altos[fila + 2] = 27;
  Estilo dentro{.vertical = LXW_ALIGN_VERTICAL_CENTER, .sangria = 1};
  poner(l, fila + 1, col, etiqueta, sobre(dentro, Estilo{.fuente = F_ET}));
  poner_valor(l, fila + 2, col, formula, sobre(dentro, Estilo{.fuente = F_KPI, .formato = formato_o_num(fmt)}));
  // A number never spills into the next cell: at 20 points "Bs 28,961.50" needs
  // both columns of the card, or the spreadsheet shows "###".
  l.uniones.push_back({fila + 2, {col, col + 1}});
  poner(l, fila + 3, col, pie, sobre(dentro, Estilo{.fuente = F_PIE}));
}

// Lays the sheet out from back to front: background, band, value cells, KPI cards, blocks, then
// the closing notes. `color` holds the band's colour first and the accent second. Of the state `e`
// only the configuration is read; sheet data gets in through the formulas.
PlanPanel _panel(const json& man, const json& e, const json& pan, std::pair<std::uint32_t, std::uint32_t> color) {
  // The name is required even when `banda` supplies the heading.
  const json* nombre = comun::miembro(man, "nombre");
  if (!nombre || nombre->is_null()) falla("el manifiesto tiene 'panel' pero no 'nombre'.");
  if (!pan.is_object()) falla("'panel' no es un objeto.");
  PlanPanel p;
  p.acento = color.second;
  Lienzo& l = p.lienzo;

  for (long f = 1; f <= FILAS_FONDO; ++f)
    for (int c = 1; c <= COLUMNAS; ++c) pintar(l, f, c, Estilo{.relleno = FONDO});
  const json* banda = comun::miembro(man, "banda");
  const json* sub = comun::miembro(man, "sub");
  _banda(l, banda && !banda->is_null() ? texto_de(*banda) : comun::mayusculas(texto_de(*nombre)),
         sub && !sub->is_null() ? texto_de(*sub) : "", COLUMNAS, color.first);

  // Value cells: `celdas`, or the one that `celda` stands for.
  json celdas = json::array();
  // An empty `celdas` counts as absent and lets `celda` apply.
  if (const json* cs = comun::miembro(pan, "celdas"); cs && !cs->is_null() && !cs->empty()) {
    if (!cs->is_array()) falla("'celdas' no es una lista.");
    celdas = *cs;
  } else if (const json* c = comun::miembro(pan, "celda"); c && !c->is_null()) {
    if (!c->is_array()) falla("'celda' no es una lista.");
    json uno = *c;
    // Row 4 and column 1 are appended, so a two-element `celda` takes the same form as an entry of
    // `celdas`.
    uno.push_back(4);
    uno.push_back(1);
    celdas.push_back(std::move(uno));
  }
  for (const json& c : celdas) {
    if (!c.is_array() || c.size() < 2) falla("una celda de valor necesita etiqueta y clave.");
    // Elements: label, configuration key, row, column, format key; the last three are optional.
    // The column stops one short of the sheet's last because the value goes to the right of the
    // label.
    long fila = c.size() > 2 ? posicion(c[2], MAX_FILA, "La fila de una celda") : 4;
    int col = static_cast<int>(c.size() > 3 ? posicion(c[3], MAX_COL - 1, "La columna de una celda") : 1);
    poner(l, fila, col, c[0], Estilo{.fuente = F_ET});
    const json* v = config_de(e, texto_de(c[1]));
    Estilo ev{.fuente = Fuente{11, true, p.acento}, .relleno = TARJ, .horizontal = LXW_ALIGN_CENTER};
    if (c.size() > 4) ev.formato = formato_o_num(c[4]);
    // A key missing from the configuration shows as an empty text.
    poner(l, fila, col + 1, numero_de_panel(v ? *v : json("")), ev);
  }

  // Up to six KPI cards in two rows of three.
  if (const json* ks = comun::miembro(pan, "kpis"); ks && !ks->is_null()) {
    if (!ks->is_array()) falla("'kpis' no es una lista.");
    for (size_t i = 0; i < ks->size() && i < 6; ++i) {
      const json& k = (*ks)[i];
      if (!k.is_array() || k.size() < 4) falla("cada KPI necesita etiqueta, valor, formato y pie.");
      // Columns 1, 4 and 7, rows 6 and 11. The fifth card (i = 4) lands at column 4, row 11. Row
      // 10 stays free between the two rows of cards.
      tarjeta(p, 1 + static_cast<int>(i % 3) * 3, 6 + static_cast<long>(i / 3) * 5, k[0], k[1], k[2], k[3]);
    }
  }

  if (const json* bs = comun::miembro(pan, "bloques"); bs && !bs->is_null()) {
    if (!bs->is_array()) falla("'bloques' no es una lista.");
    for (const json& b : *bs) {
      const json* col_j = comun::miembro(b, "col");
      const json* fila_j = comun::miembro(b, "fila");
      const json* titulo = comun::miembro(b, "titulo");
      if (!col_j || !fila_j || !titulo) falla("cada bloque necesita 'col', 'fila' y 'titulo'.");
      // The limits leave room for the value column on the right and for one row under the title,
      // which a chart needs even when the block is empty.
      int col = static_cast<int>(posicion(*col_j, MAX_COL - 1, "La columna de un bloque"));
      long fila = posicion(*fila_j, MAX_FILA - 1, "La fila de un bloque");
      poner(l, fila, col, *titulo, Estilo{.fuente = F_ET});

      std::vector<std::pair<json, json>> filas;
      const json* gen = comun::miembro(b, "generar");
      // "semana7" takes precedence over `filas`; any other `generar` value is ignored and `filas`
      // is used.
      if (gen && gen->is_string() && gen->get<std::string>() == "semana7") {
        const json* formula = comun::miembro(b, "formula");
        if (!formula || !formula->is_string()) falla("un bloque \"semana7\" necesita 'formula'.");
        const json* desde = comun::miembro(b, "desde");
        // `desde` is not a date but the configuration key that holds the last day of the week.
        // Without a text there, semana7 ends on today.
        const json* fin = config_de(e, desde && !desde->is_null() ? texto_de(*desde) : "fecha_panel");
        for (auto& [et, v] : semana7(fin && fin->is_string() ? fin->get<std::string>() : "", formula->get<std::string>()))
          filas.emplace_back(et, v);
      } else if (const json* fs = comun::miembro(b, "filas"); fs && !fs->is_null()) {
        if (!fs->is_array()) falla("'filas' de un bloque no es una lista.");
        for (const json& f : *fs) {
          if (!f.is_array() || f.size() < 2) falla("cada fila de un bloque necesita etiqueta y valor.");
          filas.emplace_back(f[0], f[1]);
        }
      }
      if (fila + static_cast<long>(filas.size()) > MAX_FILA) falla("un bloque no cabe en la hoja.");
      const json* fmt = comun::miembro(b, "formato");
      std::string clave_fmt = !fmt || fmt->is_null() ? "bs" : texto_de(*fmt);
      Estilo ev{.fuente = F_TXT};
      // An unknown format key leaves the cells without a number format here, unlike in cards and
      // value cells, where it falls back to `num`.
      if (const char* f = FORMATOS(clave_fmt)) ev.formato = f;
      for (size_t k = 0; k < filas.size(); ++k) {
        poner(l, fila + 1 + static_cast<long>(k), col, filas[k].first, Estilo{.fuente = F_TXT});
        poner_valor(l, fila + 1 + static_cast<long>(k), col + 1, filas[k].second, ev);
      }

      if (const json* g = comun::miembro(b, "grafico"); g && !g->is_null()) {
        const json* tipo = comun::miembro(*g, "tipo");
        const json* gt = comun::miembro(*g, "titulo");
        const json* ancla = comun::miembro(*g, "ancla");
        if (!tipo || !gt || !ancla) falla("cada gráfico necesita 'tipo', 'titulo' y 'ancla'.");
        Grafico gr;
        // Any type other than "dona" becomes a column chart.
        gr.dona = tipo->is_string() && tipo->get<std::string>() == "dona";
        // `titulo` must be present, but null is allowed and means a chart without a title.
        if (!gt->is_null()) gr.titulo = texto_de(*gt);
        if (const json* c = comun::miembro(*g, "color"); c && !c->is_null()) gr.color = color_de(*c, "un gráfico");
        std::tie(gr.fila_ancla, gr.col_ancla) = celda_de(*ancla);
        // This is the title's row counted from 1, which is also the first data row counted from 0;
        // volcar_panel relies on that.
        gr.fila = fila;
        gr.col = col;
        gr.n = static_cast<long>(filas.size());
        p.graficos.push_back(std::move(gr));
      }
    }
  }

  // These notes sit at fixed rows inside the 49-row background, whatever the blocks hold.
  poner(l, 42, 1, "El programa escribe las hojas de datos. Este Panel se rehace a partir de ellas.",
        Estilo{.fuente = F_PIE});
  poner(l, 43, 1, "Tambien funciona sin el programa: es un Excel normal, con sus formulas.", Estilo{.fuente = F_PIE});
  return p;
}

// Gives a chart the sheet's dark look. `titulo` may be nullptr for no title; `ejes` is false for
// ring charts, which have no axes to style.
void _vestir(lxw_chart* ch, const std::string* titulo, bool ejes) {
  lxw_chart_fill fondo{.color = TARJ, .none = 0, .transparency = 0};
  lxw_chart_line borde{.color = 0x25253A, .none = 0, .width = 0, .dash_type = 0, .transparency = 0};
  chart_chartarea_set_fill(ch, &fondo);
  chart_chartarea_set_line(ch, &borde);
  if (titulo) {
    // The library takes a title that begins with "=" for a reference to a
    // cell: the title is set as text directly. A chart's text has no escaped
    // form, so what XML cannot hold is left out.
    chart_title_set_name(ch, "-");
    // The chart owns its title and releases it with free, so the placeholder is freed first and
    // the new text is allocated with strdup.
    std::free(ch->title.name);
    ch->title.name = strdup(texto_sin_prohibidos(*titulo).c_str());
    lxw_chart_font f{};
    f.size = 11;
    f.bold = LXW_TRUE;
    f.color = 0xF2F2F7;
    chart_title_set_name_font(ch, &f);
  } else {
    // Spreadsheet programs title a one-series chart with its series' name
    // unless told not to.
    chart_title_off(ch);
  }
  lxw_chart_font texto{};
  texto.size = 9;
  texto.color = 0xA9A9C2;
  if (ejes) {
    lxw_chart_line linea{.color = 0x32324D, .none = 0, .width = 0, .dash_type = 0, .transparency = 0};
    for (lxw_chart_axis* eje : {ch->x_axis, ch->y_axis}) {
      chart_axis_set_num_font(eje, &texto);
      chart_axis_set_major_tick_mark(eje, LXW_CHART_AXIS_TICK_MARK_NONE);
      chart_axis_set_line(eje, &linea);
    }
    lxw_chart_line rejilla{.color = 0x25253A, .none = 0, .width = 0, .dash_type = 0, .transparency = 0};
    // Only the value axis draws grid lines, so a column chart shows horizontal ones alone.
    chart_axis_major_gridlines_set_visible(ch->y_axis, LXW_TRUE);
    chart_axis_major_gridlines_set_line(ch->y_axis, &rejilla);
    chart_axis_major_gridlines_set_visible(ch->x_axis, LXW_FALSE);
  }
  chart_legend_set_font(ch, &texto);
}

// Answers the first error met but goes on writing after it; only a chart that cannot be created
// ends the work at once. `ws` must be the sheet named "Panel", since the chart ranges refer to it
// by that name.
lxw_error volcar_panel(const PlanPanel& p, lxw_workbook* wb, lxw_worksheet* ws, Formatos& f,
                       std::vector<std::pair<long, int>>* cortadas) {
  for (int c = 0; c < COLUMNAS; ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), ANCHOS[c], nullptr);
  worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
  worksheet_set_tab_color(ws, color_lxw(p.acento));
  lxw_error err = volcar(p.lienzo, ws, f, cortadas);
  for (const Grafico& g : p.graficos) {
    lxw_chart* ch = workbook_add_chart(wb, g.dona ? LXW_CHART_DOUGHNUT : LXW_CHART_COLUMN);
    if (!ch) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_chart_series* s = chart_add_series(ch, nullptr, nullptr);
    // A block without rows gets a chart over the one empty row below its title.
    lxw_row_t r0 = static_cast<lxw_row_t>(g.fila);
    // A block titled in row 20 with five rows gives 20 to 24 counted from 0, which are sheet rows
    // 21 to 25.
    lxw_row_t r1 = static_cast<lxw_row_t>(g.fila + std::max(g.n, 1L) - 1);
    // Counted from 0, `col - 1` is the label column and `col` the value column beside it.
    chart_series_set_categories(s, "Panel", r0, static_cast<lxw_col_t>(g.col - 1), r1, static_cast<lxw_col_t>(g.col - 1));
    chart_series_set_values(s, "Panel", r0, static_cast<lxw_col_t>(g.col), r1, static_cast<lxw_col_t>(g.col));
    double ancho = g.dona ? DONA_ANCHO : COLUMNAS_ANCHO;
    if (g.dona) {
      chart_set_hole_size(ch, 58);
      long n = std::max(g.n, 1L);
      std::vector<lxw_chart_fill> rellenos(n);
      std::vector<lxw_chart_point> puntos(n);
      // The library reads the points up to a null pointer, hence the extra element. The other
      // vectors have their final size already, so the addresses stored in the loop stay valid.
      std::vector<lxw_chart_point*> lista(n + 1, nullptr);
      // The outline has the chart's own background colour, so it looks like a gap between slices.
      lxw_chart_line contorno{.color = TARJ, .none = 0, .width = 1.5f, .dash_type = 0, .transparency = 0};
      for (long i = 0; i < n; ++i) {
        rellenos[i] = lxw_chart_fill{.color = SERIES[i % 6], .none = 0, .transparency = 0};
        puntos[i] = lxw_chart_point{.line = &contorno, .fill = &rellenos[i], .pattern = nullptr};
        lista[i] = &puntos[i];
      }
      chart_series_set_points(s, lista.data());
      // Turning labels on also shows the values; the next call switches off names, categories and
      // values, leaving just the percentage.
      chart_series_set_labels(s);
      chart_series_set_labels_options(s, LXW_FALSE, LXW_FALSE, LXW_FALSE);
      chart_series_set_labels_percentage(s);
      chart_legend_set_position(ch, LXW_CHART_LEGEND_BOTTOM);
      _vestir(ch, g.titulo ? &*g.titulo : nullptr, false);
    } else {
      lxw_chart_fill relleno{.color = color_lxw(g.color), .none = 0, .transparency = 0};
      lxw_chart_line sin{.color = 0, .none = LXW_TRUE, .width = 0, .dash_type = 0, .transparency = 0};
      chart_series_set_fill(s, &relleno);
      chart_series_set_line(s, &sin);
      chart_set_series_gap(ch, 55);
      chart_legend_set_position(ch, LXW_CHART_LEGEND_NONE);
      _vestir(ch, g.titulo ? &*g.titulo : nullptr, true);
    }
    lxw_chart_options o{};
    // A ring is 3,420,000 / (480 * 9,525), about 0.75 of the default width; a column chart is
    // about 1.18 of it.
    o.x_scale = ancho / (ANCHO_BASE * EMU_PIXEL);
    o.y_scale = ALTO_GRAFICO / (ALTO_BASE * EMU_PIXEL);
    // The chart moves with the cells under it but keeps its size when they are resized.
    o.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
    lxw_error e = worksheet_insert_chart_opt(ws, static_cast<lxw_row_t>(g.fila_ancla - 1),
                                             static_cast<lxw_col_t>(g.col_ancla - 1), ch, &o);
    if (err == LXW_NO_ERROR) err = e;
  }
  // Measured from the whole plan, so the printed area takes in the charts as well as the cells.
  auto [filas, cols] = extension(p);
  lxw_error e = imprimir_panel(ws, filas, cols);
  return err == LXW_NO_ERROR ? e : err;
}

}  // namespace libro
