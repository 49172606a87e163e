// The texts a write had to cut to Excel's 32,767 UTF-16 units per cell, named
// for the user, and the save message that says so: a cut is kept in the file
// (the user's text is longer than any cell holds) but is never reported as a
// plain "guardado".
//
//   celda_de_hoja(hoja, fila, col, columna)  "hoja «Ventas», fila 7, columna «nota»"
//                                            (1-based row and column; the column's
//                                            key when given, else its letters)
//   celda_de_config(clave)                   "Config, clave «tasa_bcv»"
//   mensaje_de_guardado(recortes)            "guardado" when nothing was cut; else
//                                            a sentence naming the first few places
#pragma once
#include <string>
#include <vector>

namespace libro {

std::string celda_de_hoja(const std::string& hoja, long fila, int col, const std::string& columna = "");
std::string celda_de_config(const std::string& clave);
std::string mensaje_de_guardado(const std::vector<std::string>& recortes);

}  // namespace libro
