// Large workbooks for the reader's tests and benchmark, their sheets made row
// by row so that they are never whole in memory while they are deflated.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostil/corpus.h"

namespace prueba::grandes {

using zip_crudo::Entrada;

inline const std::string CABEZA_TEXTOS =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// A workbook whose one sheet "Datos" has `n` rows made by `fila(i)` (i from 1),
// deflated as they are made, and the shared-strings part `textos` when given.
inline std::vector<Entrada> libro_de_filas(std::uint64_t n, std::function<std::string(std::uint64_t)> fila,
                                           const Entrada* textos = nullptr) {
  auto e = hostil::libro("", true);
  e[5].repetir = n + 2;
  e[5].pieza = [n, fila](std::uint64_t i) {
    if (i == 0) return hostil::CABEZA_HOJA;
    if (i == n + 1) return hostil::PIE_HOJA;
    return fila(i);
  };
  if (textos) {
    e[3].datos.insert(e[3].datos.find("</Relationships>"),
                      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    e.push_back(*textos);
  }
  return e;
}

// A sheet of long texts as a spreadsheet program writes them: FILAS_LARGAS
// rows of a 3,160-character text and a number, 57 MB of XML that deflates
// about 121:1, as Excel wrote one such sheet (this one deflates to some
// 465 KB).
inline constexpr std::uint64_t FILAS_LARGAS = 17522;

// The i-th row (from 1), in sheet row i + 3.
inline std::string fila_larga(std::uint64_t i) {
  static const std::string frase = "Pago de la factura del proveedor de harina y levadura, entregado en la tienda. ";
  static const std::string texto = [] {
    std::string t;
    while (t.size() < 3154) t += frase;
    return t.substr(0, 3154);
  }();
  std::string r = std::to_string(i + 3), sufijo = std::to_string(1000000 + (i + 3) % 997).substr(1);
  return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + texto + sufijo + "</t></is></c><c r=\"B" +
         r + "\"><v>" + r + "</v></c></row>";
}

}  // namespace prueba::grandes
