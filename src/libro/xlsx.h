// A small .xlsx reader over libzip and pugixml (sheet data through the streaming
// scanner of hoja_xml.h): the workbook's sheets and the
// values of their cells, formulas read as their stored results.
//
//   abrir(ruta)                  opens a workbook: its sheet list, shared strings,
//                                styles and date system; throws std::runtime_error
//                                (Spanish text) when it is no readable workbook,
//                                or one past the bounds below
//   tiene_hoja(l, nombre)        whether a sheet has exactly that name
//   filas(l, nombre, desde, n)   the rows from row `desde` (1-based) down of that
//                                sheet, top to bottom, each with its first `n`
//                                cells
//   recorrer_filas(l, nombre, desde, n, f)  the same rows handed to `f` one at a
//                                time, in the order the sheet lists them (filas()
//                                sorts them by number); `f` must copy what it keeps.
//                                Both throw, naming the sheet, on a sheet with rows
//                                past 1,048,576 or values past the bounds below
//
// A cell value is a json: null for an empty cell (also a formula without a
// stored result); a text; an integer when the stored number has neither point
// nor exponent, a decimal otherwise; true/false; an error's text ("#N/A"); and
// for a number whose style has a date or time format and that lies in the
// spreadsheet's date range (from the start of the 1900 or 1904 date system to
// 9999-12-31), the text "YYYY-MM-DD HH:MM:SS"; outside it, the number. A cell
// of type "d" (an ISO date, date and time, or time alone, as Strict files
// store dates) gives the same text as the serial that a transitional file
// stores for it. Elapsed-time formats ([h], [mm], [ss]) are time formats.
// Texts have the format's _xHHHH_ escapes turned back into their characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // Shared strings, each stored once however many cells use it: their texts
  // one after another, the i-th ending at fin_textos[i].
  std::string textos;
  std::vector<std::uint32_t> fin_textos;
  std::vector<bool> fecha_por_estilo;                      // by cell style index
  bool fecha1904 = false;
  // What the values handed out so far take in memory once they are in a
  // template state (an estimate by row, cell and text), bounded by
  // LIMITE_DATOS.
  mutable std::size_t carga = 0;
};

// Bounds of a read. The values a workbook gives (its template state, which is
// copied into every reply) take at most LIMITE_DATOS; all that a read holds at
// once (the state, the shared strings and the inflated part being read) at
// most LIMITE_LECTURA. Past either bound the read is refused with a Spanish
// message, so that the program's memory stays far below 1.5 GB.
inline constexpr std::size_t LIMITE_DATOS = std::size_t{512} << 20;
inline constexpr std::size_t LIMITE_LECTURA = std::size_t{1} << 30;

struct Fila {
  long numero = 0;  // 1-based
  std::vector<json> celdas;
};

Libro abrir(const std::string& ruta);
std::string_view texto_compartido(const Libro& l, size_t i);  // the i-th shared string
bool tiene_hoja(const Libro& l, const std::string& nombre);
std::vector<Fila> filas(const Libro& l, const std::string& nombre, long desde, int n);
void recorrer_filas(const Libro& l, const std::string& nombre, long desde, int n,
                    const std::function<void(const Fila&)>& f);

// Internals open to tests: whether a number format code shows a date or time,
// and the text of a date serial.
bool formato_fecha(int id, const std::string& codigo);
std::optional<std::string> texto_fecha(double serie, bool fecha1904);  // nothing out of range

}  // namespace libro::xlsx
