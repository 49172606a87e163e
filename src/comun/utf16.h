// UTF-8 and UTF-16, both ways, without the system's help: Windows speaks
// UTF-16 at every call, the program UTF-8 everywhere else.
//
//   a_utf16(t)   UTF-16 of UTF-8 text; a malformed byte becomes U+FFFD
//   de_utf16(t)  UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD
#pragma once
#include <string>
#include <string_view>

namespace comun {

std::u16string a_utf16(std::string_view utf8);
std::string de_utf16(std::u16string_view utf16);

}  // namespace comun
