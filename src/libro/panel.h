// The dashboard sheet `Panel`: a dark sheet with configuration values, up to
// six KPI cards, blocks of labelled values (a generated week among them) and
// doughnut or column charts over the blocks. Its cards and blocks hold
// formulas over the data sheets, stored without a result so that the
// spreadsheet program computes them when it opens the workbook.
//
//   hay_panel(man)                 whether the manifest asks for a dashboard
//   _panel(man, e, pan, colores)   composes the whole sheet; throws
//                                  std::runtime_error, before any file is touched,
//                                  when the manifest cannot be built
//   volcar_panel(plan, wb, ws, f)  writes a composed sheet and its charts
//   extension(plan)                the area the sheet's contents cover
//   semana7(fin, formula)          the seven generated rows of a week block
#pragma once
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "libro/estilos.h"

namespace libro {

struct Grafico {
  bool dona = false;
  std::optional<std::string> titulo;  // nothing when the manifest gives null
  std::uint32_t color = 0xDB2777;
  long fila_ancla = 1;  // 1-based cell of the top-left corner
  int col_ancla = 1;
  long fila = 1;  // the block's title cell; its rows follow below
  int col = 1;
  long n = 0;  // rows of the block
};

struct PlanPanel {
  Lienzo lienzo;
  std::vector<Grafico> graficos;
  std::uint32_t acento = 0;
};

bool hay_panel(const json& man);

PlanPanel _panel(const json& man, const json& e, const json& pan, std::pair<std::uint32_t, std::uint32_t> color);

// Draws one KPI card whose top-left cell is (fila, col).
void tarjeta(PlanPanel& p, int col, long fila, const json& etiqueta, const json& formula, const json& fmt,
             const json& pie);

// Dresses a chart in the dashboard's colours; no title when `titulo` is null.
void _vestir(lxw_chart* ch, const std::string* titulo, bool ejes = true);

// `cortadas`, when given, receives the cells whose text was cut (volcar).
lxw_error volcar_panel(const PlanPanel& p, lxw_workbook* wb, lxw_worksheet* ws, Formatos& f,
                       std::vector<std::pair<long, int>>* cortadas = nullptr);

// The last row and column (1-based) that the sheet uses: its background, every
// card and block, and the cells each chart covers; the Panel prints this area.
std::pair<long, int> extension(const PlanPanel& p);

// Rows (label, value) for the seven days ending on `fin` (an ISO date; today
// when it is no exact YYYY-MM-DD date), oldest first.
std::vector<std::pair<std::string, std::string>> semana7(const std::string& fin, const std::string& formula);

// A configuration value as the dashboard shows it: a number when it has the
// form of an optional minus sign and digits with at most one point.
json numero_de_panel(const json& v);

// The 1-based cell of a reference such as "H16"; throws when it is none.
std::pair<long, int> celda_de(const json& ref);

}  // namespace libro
