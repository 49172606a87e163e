#include "libro/texto_xml.h"

#include <cstdio>

#include "comun/hex.h"
#include "comun/texto.h"

namespace libro {

namespace {

// The code point at s[i] and its length in bytes; a byte that starts no
// well-formed sequence reads as U+FFFD of length 1.
unsigned leer_utf8(const std::string& s, size_t i, size_t& largo) {
  const size_t n = s.size();
  auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  unsigned char c = static_cast<unsigned char>(s[i]);
  largo = 1;
  if (c < 0x80) return c;
  unsigned cp = 0;
  size_t extra = 0;
  unsigned minimo = 0;
  if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, extra = 1, minimo = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, extra = 2, minimo = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, extra = 3, minimo = 0x10000;
  else return 0xFFFD;
  for (size_t k = 1; k <= extra; ++k) {
    if (!cont(i + k)) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  largo = extra + 1;
  return cp;
}

// The value of an escape "_xHHHH_" starting at s[i]; -1 when there is none.
long escape_en(const std::string& s, size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
  long v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = comun::valor_hex(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void escape(std::string& out, unsigned cp) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "_x%04X_", cp);
  out += buf;
}

}  // namespace

size_t unidades_utf16(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    size_t l;
    n += leer_utf8(s, i, l) >= 0x10000 ? 2 : 1;
    i += l;
  }
  return n;
}

bool caracter_prohibido(unsigned cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
}

TextoCelda texto_para_celda(const std::string& s) {
  // Two counts: the UTF-16 units of the text a spreadsheet program reads back
  // (Excel's limit), and the characters the library counts against the same
  // limit, which include the escapes written here.
  TextoCelda r;
  size_t unidades = 0, caracteres = 0;
  for (size_t i = 0; i < s.size();) {
    size_t l;
    unsigned cp = leer_utf8(s, i, l);
    if (cp == 0) {  // the library takes C strings: a NUL cannot reach the file
      i += l;
      continue;
    }
    const size_t u = cp >= 0x10000 ? 2 : 1;
    const bool literal = cp == '_' && escape_en(s, i) >= 0;
    const size_t c = cp == 0xFFFE || cp == 0xFFFF || literal ? 7 : 1;
    if (unidades + u > MAX_CELDA || caracteres + c > MAX_CELDA) {
      r.cortado = true;
      break;
    }
    unidades += u;
    caracteres += c;
    if (cp == 0xFFFE || cp == 0xFFFF) {
      escape(r.texto, cp);
    } else if (literal) {
      r.texto += "_x005F_";
    } else {
      comun::anadir_utf8(r.texto, cp);
    }
    i += l;
  }
  return r;
}

std::string texto_de_formula(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size();) {
    size_t l;
    unsigned cp = leer_utf8(f, i, l);
    if (caracter_prohibido(cp) || cp == '\r') escape(out, cp);
    else if (cp == '_' && escape_en(f, i) >= 0) out += "_x005F_";
    else comun::anadir_utf8(out, cp);
    i += l;
  }
  return out;
}

std::string texto_sin_prohibidos(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t l;
    unsigned cp = leer_utf8(s, i, l);
    if (!caracter_prohibido(cp) && cp != '\r') comun::anadir_utf8(out, cp);
    i += l;
  }
  return out;
}

std::string desescapar(const std::string& s) {
  size_t p = s.find("_x");
  if (p == std::string::npos) return s;
  std::string out;
  size_t i = 0;
  while (p != std::string::npos) {
    long cp = escape_en(s, p);
    size_t largo = 7;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high half followed by an escaped low half is one character.
      long bajo = escape_en(s, p + 7);
      if (bajo >= 0xDC00 && bajo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (bajo - 0xDC00);
        largo = 14;
      } else {
        cp = -1;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = -1;  // a lone half is no character: left as written
    }
    out.append(s, i, p - i);
    if (cp >= 0) {
      comun::anadir_utf8(out, static_cast<unsigned>(cp));
      i = p + largo;
    } else {
      out += "_x";
      i = p + 2;
    }
    p = s.find("_x", i);
  }
  out.append(s, i, std::string::npos);
  return out;
}

}  // namespace libro
