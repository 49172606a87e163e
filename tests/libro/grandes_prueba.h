// Large sheets for the reader's tests and benchmark, made row by row so that
// they are never whole in memory while they are deflated.
#pragma once
#include <cstdint>
#include <string>

namespace prueba::grandes {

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
