/*
 * Converts text between UTF-8 and UTF-16 with plain arithmetic, one code point per turn of the
 * loop. Both directions accept any input and never fail: what cannot be decoded becomes U+FFFD and
 * reading resumes one unit later. Neither keeps state between calls.
 */
#include "comun/utf16.h"

#include "comun/texto.h"

namespace comun {

std::u16string a_utf16(std::string_view s) {
  std::u16string r;
  r.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned cp = 0xFFFD;
    size_t largo = 1;
    // Smallest code point that needs this many bytes; E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    unsigned minimo = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0) {
      largo = 2, cp = c & 0x1F, minimo = 0x80;
    } else if (c >= 0xE0 && c < 0xF0) {
      largo = 3, cp = c & 0x0F, minimo = 0x800;
    } else if (c >= 0xF0 && c < 0xF5) {
      largo = 4, cp = c & 0x07, minimo = 0x10000;
    }
    if (largo > 1) {
      bool bien = i + largo <= s.size();
      for (size_t k = 1; bien && k < largo; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) bien = false;
        else cp = (cp << 6) | (d & 0x3F);
      }
      if (!bien || cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        cp = 0xFFFD;
        // Only the lead byte is consumed, so E2 82 41 gives U+FFFD twice and then "A".
        largo = 1;
      }
    }
    i += largo;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      r += static_cast<char16_t>(0xD800 + (cp >> 10));
      r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      r += static_cast<char16_t>(cp);
    }
  }
  return r;
}

std::string de_utf16(std::u16string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    anadir_utf8(r, cp);
  }
  return r;
}

}  // namespace comun
