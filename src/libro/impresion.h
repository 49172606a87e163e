// How each sheet of a template's workbook prints: on Carta (Letter) paper, the
// size used in Venezuela. Page setup only; no cell is touched. Each of them
// also has the sheet's name always quoted in the defined names it makes.
//
//   imprimir_datos(ws)                 landscape, one page wide, the band and
//                                      header rows (1-3) repeated on every page
//   imprimir_config(ws)                the whole sheet on one page
//   imprimir_panel(ws, filas, cols)    one landscape page over A1 to (filas, cols)
#pragma once
#include <xlsxwriter.h>

namespace libro {

inline constexpr int PAPEL_CARTA = 1;  // Letter, 8.5 x 11 in, in the library's paper table

void imprimir_datos(lxw_worksheet* ws);
void imprimir_config(lxw_worksheet* ws);
lxw_error imprimir_panel(lxw_worksheet* ws, long filas, int cols);

}  // namespace libro
