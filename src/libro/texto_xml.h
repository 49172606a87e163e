// Texts as the workbook's XML parts can hold them, and Excel's limits on
// texts. XML cannot hold U+FFFE, U+FFFF or control characters other than tab,
// line feed and carriage return; the spreadsheet format writes any character
// of a cell text or a formula as "_xHHHH_" (a literal "_xHHHH_" then becomes
// "_x005F_xHHHH_"), while sheet names and chart titles have no such form.
// Excel counts a text's length in UTF-16 units: an emoji counts two.
//
//   unidades_utf16(s)        the length of a UTF-8 text as Excel counts it
//   caracter_prohibido(cp)   whether XML cannot hold that character as it is
//   texto_para_celda(s)      a cell text ready for the workbook library: cut to
//                            32,767 UTF-16 units (never between the halves of a
//                            character), U+FFFE and U+FFFF and literal escapes
//                            written in the _xHHHH_ form (the library writes
//                            the control characters so itself), NUL dropped,
//                            bytes that are no UTF-8 as U+FFFD; and whether the
//                            text was cut
//   texto_de_formula(f)      a formula with every character XML cannot hold
//                            written in the _xHHHH_ form
//   texto_sin_prohibidos(s)  the text without the characters XML cannot hold
//                            (for chart titles, which have no escaped form)
//   desescapar(s)            the text of a cell as the file stores it, with its
//                            _xHHHH_ escapes turned back into characters; a
//                            pair of escaped UTF-16 halves (_xD83D__xDE00_) is
//                            one character, a lone half stays as written
#pragma once
#include <cstddef>
#include <string>

namespace libro {

inline constexpr size_t MAX_CELDA = 32767;     // UTF-16 units in a cell
inline constexpr size_t MAX_NOMBRE_HOJA = 31;  // UTF-16 units in a sheet name

size_t unidades_utf16(const std::string& s);
bool caracter_prohibido(unsigned cp);

struct TextoCelda {
  std::string texto;
  bool cortado = false;
};
TextoCelda texto_para_celda(const std::string& s);

std::string texto_de_formula(const std::string& f);
std::string texto_sin_prohibidos(const std::string& s);
std::string desescapar(const std::string& s);

}  // namespace libro
