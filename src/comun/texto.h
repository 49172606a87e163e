// The text form of values: how values are compared, sorted, stored as
// configuration texts and exported.
//
//   texto(v)        text form of a value (a text is itself; 7 -> "7"; 7.0 -> "7.0";
//                   36.5 -> "36.5"; 1e16 -> "1e+16"; 1e-5 -> "1e-05"; true -> "True";
//                   null and absent -> "null"; lists and objects as compact JSON)
//   decimal(d)      text form of a decimal number alone
//   clave(v)        comparison key: absent and null match each other and nothing
//                   else, not even the text that spells their printed form
//   minusculas(s)   Unicode lower case of a UTF-8 text
//   recortar(s)     the text without Unicode white space at both ends
//   utf8_valido(s), utf8_reparado(s)
//                   whether bytes are UTF-8 text, and a text made of any bytes
#pragma once
#include <string>

#include "comun/json.h"

namespace comun {

std::string decimal(double d);
std::string texto(const json& v);
std::string texto(const json* v);  // nullptr is absent

struct Clave {
  bool nulo = true;
  std::string texto;
  bool operator==(const Clave&) const = default;
};
Clave clave(const json* v);
inline Clave clave(const json& v) { return clave(&v); }

// Value of key `k` in object `o`, or nullptr when `o` is no object or lacks it.
const json* miembro(const json& o, const std::string& k);

std::string minusculas(const std::string& s);
std::string mayusculas(const std::string& s);
std::string recortar(const std::string& s);

// Length of the sign ("+" or "-") at the start of `s` when `s`, whole, is a
// decimal number in the usual notation: an optional sign, digits with an
// optional decimal point (at least one digit), an optional exponent. -1 when it
// is not ("12,5", "", "inf", "0x10", "1e"). Blanks are not allowed anywhere.
int signo_de_decimal(const std::string& s, size_t ini, size_t fin);

// Appends the UTF-8 bytes of code point `cp`.
void anadir_utf8(std::string& out, unsigned cp);

// True when the bytes are well-formed UTF-8 (NUL included in none).
bool utf8_valido(const std::string& s);

// The text with every byte that starts no well-formed UTF-8 sequence
// replaced by U+FFFD, for showing a name that is not text.
std::string utf8_reparado(const std::string& s);

}  // namespace comun
