// A streaming scanner of a worksheet part's <sheetData> and of a shared-strings
// part, for the reader of large workbooks: it walks the XML text once, without
// building a tree, and hands over each cell with its reference, style, type,
// stored value, whether it holds a formula, and the text of an inline string
// (rich-text runs joined, phonetic runs left out), or each shared string's
// text. Entities, character references, CDATA sections, comments, namespace
// prefixes and line-end normalisation are handled as an XML parser would.
// Throws std::runtime_error on XML it cannot follow, and on a sheet with rows
// past row 1,048,576, the last row of a spreadsheet.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace libro::xlsx {

struct CeldaXml {
  long fila = 0;             // 1-based; rows and cells without `r` follow the previous one
  int col = 0;               // 0-based
  std::string_view s, t;     // style index and type attributes, as written
  std::string v;             // text of <v>
  bool tiene_v = false;
  bool formula = false;
  bool tiene_is = false;
  std::string is;            // text of <is>
};

// Calls `fila(numero)` at each row start and `celda(c)` for each cell of rows
// numbered `desde` or more whose column is below `n`; `celda` sees only cells
// of those rows and columns.
void recorrer_hoja(std::string_view xml, long desde, int n, const std::function<void(long)>& fila,
                   const std::function<void(const CeldaXml&)>& celda);

// Calls `item(texto)` for each string item (<si>) of a shared-strings part, in
// order, with its text as written (its _xHHHH_ escapes not decoded).
void recorrer_textos(std::string_view xml, const std::function<void(const std::string&)>& item);

}  // namespace libro::xlsx
