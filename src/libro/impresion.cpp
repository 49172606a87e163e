#include "libro/impresion.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace libro {

namespace {

// The print settings become defined names over the sheet ("Ventas!$1:$3").
// The library quotes a sheet name there only when it holds a space or a sign,
// but Excel also reads a name such as 2024, A1 or R1C1 as a number or a cell
// reference: every name is quoted, which Excel accepts for any name.
void citar_nombre(lxw_worksheet* ws) {
  std::string q = "'";
  for (const char* c = ws->name; c && *c; ++c) q += *c == '\'' ? std::string("''") : std::string(1, *c);
  q += "'";
  std::free(ws->quoted_name);
  ws->quoted_name = strdup(q.c_str());
}

void carta(lxw_worksheet* ws) {
  citar_nombre(ws);
  worksheet_set_paper(ws, PAPEL_CARTA);
  // Narrow margins (inches) leave more room for the columns.
  worksheet_set_margins(ws, 0.4, 0.4, 0.5, 0.5);
}
}  // namespace

void imprimir_datos(lxw_worksheet* ws) {
  carta(ws);
  worksheet_set_landscape(ws);
  worksheet_fit_to_pages(ws, 1, 0);  // one page wide, as many tall as the rows need
  worksheet_repeat_rows(ws, 0, 2);
}

void imprimir_config(lxw_worksheet* ws) {
  carta(ws);
  worksheet_fit_to_pages(ws, 1, 1);
}

lxw_error imprimir_panel(lxw_worksheet* ws, long filas, int cols) {
  carta(ws);
  worksheet_set_landscape(ws);
  worksheet_fit_to_pages(ws, 1, 1);
  worksheet_center_horizontally(ws);
  return worksheet_print_area(ws, 0, 0, static_cast<lxw_row_t>(filas - 1), static_cast<lxw_col_t>(cols - 1));
}

}  // namespace libro
