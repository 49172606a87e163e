// A small .xlsx reader over libzip and pugixml (sheet data through the streaming
// scanner of hoja_xml.h): the workbook's sheets and the
// values of their cells, formulas read as their stored results.
//
//   abrir(ruta)                  opens a workbook: its sheet list, shared strings,
//                                styles and date system; throws std::runtime_error
//                                (Spanish text) when it is no readable workbook
//   tiene_hoja(l, nombre)        whether a sheet has exactly that name
//   filas(l, nombre, desde, n)   the rows from row `desde` (1-based) down of that
//                                sheet, top to bottom, each with its first `n`
//                                cells
//   recorrer_filas(l, nombre, desde, n, f)  the same rows handed to `f` one at a
//                                time, in the order the sheet lists them (filas()
//                                sorts them by number); `f` must copy what it keeps
//
// A cell value is a json: null for an empty cell (also a formula without a
// stored result); a text; an integer when the stored number has neither point
// nor exponent, a decimal otherwise; true/false; an error's text ("#N/A"); and
// for a number whose style has a date or time format and that lies in the
// spreadsheet's date range (from the start of the 1900 or 1904 date system to
// 9999-12-31), the text "YYYY-MM-DD HH:MM:SS"; outside it, the number. Texts have the format's
// _xHHHH_ escapes turned back into their characters.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comun/json.h"

struct zip;

namespace libro::xlsx {

struct CierreZip {
  void operator()(zip* z) const;
};

struct Libro {
  std::unique_ptr<zip, CierreZip> z;
  std::string ruta;
  std::vector<std::pair<std::string, std::string>> hojas;  // name, part inside the zip
  std::vector<std::string> textos;                         // shared strings
  std::vector<bool> fecha_por_estilo;                      // by cell style index
  bool fecha1904 = false;
};

struct Fila {
  long numero = 0;  // 1-based
  std::vector<json> celdas;
};

Libro abrir(const std::string& ruta);
bool tiene_hoja(const Libro& l, const std::string& nombre);
std::vector<Fila> filas(const Libro& l, const std::string& nombre, long desde, int n);
void recorrer_filas(const Libro& l, const std::string& nombre, long desde, int n,
                    const std::function<void(const Fila&)>& f);

// Internals open to tests: whether a number format code shows a date or time,
// and the text of a date serial.
bool formato_fecha(int id, const std::string& codigo);
std::optional<std::string> texto_fecha(double serie, bool fecha1904);  // nothing out of range

}  // namespace libro::xlsx
