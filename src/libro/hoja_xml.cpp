#include "libro/hoja_xml.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "comun/texto.h"

namespace libro::xlsx {

namespace {

[[noreturn]] void roto() { throw std::runtime_error("no es XML válido"); }

constexpr long MAX_FILAS = 1048576;


// Appends character data with its entities decoded and line ends normalised.
void decodificar(std::string_view s, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find_first_of("&\r", i);
    if (j == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, j - i));
    if (s[j] == '\r') {
      out += '\n';
      i = j + 1;
      if (i < s.size() && s[i] == '\n') ++i;
      continue;
    }
    size_t fin = s.find(';', j);
    if (fin == std::string_view::npos) roto();
    std::string_view ent = s.substr(j + 1, fin - j - 1);
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      unsigned cp = 0;
      bool hex = ent[1] == 'x';
      auto r = std::from_chars(ent.data() + (hex ? 2 : 1), ent.data() + ent.size(), cp, hex ? 16 : 10);
      if (r.ec != std::errc() || r.ptr != ent.data() + ent.size() || cp > 0x10FFFF) roto();
      comun::anadir_utf8(out, cp);
    } else {
      roto();
    }
    i = fin + 1;
  }
}

inline bool espacio(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

struct Escaner {
  std::string_view x;
  size_t p = 0;

  // Local name of the tag starting at p (just after '<' or '</').
  std::string_view nombre(size_t& q) const {
    size_t ini = q;
    while (q < x.size() && !espacio(x[q]) && x[q] != '/' && x[q] != '>') ++q;
    std::string_view n = x.substr(ini, q - ini);
    size_t dos = n.rfind(':');
    return dos == std::string_view::npos ? n : n.substr(dos + 1);
  }

  // Reads the attributes of a start tag from q up to its end; returns whether
  // the tag closes itself. `attr` receives each local name and raw value.
  template <class F>
  bool atributos(size_t& q, F&& attr) const {
    while (true) {
      while (q < x.size() && espacio(x[q])) ++q;
      if (q >= x.size()) roto();
      if (x[q] == '>') {
        ++q;
        return false;
      }
      if (x[q] == '/') {
        if (q + 1 >= x.size() || x[q + 1] != '>') roto();
        q += 2;
        return true;
      }
      size_t ini = q;
      while (q < x.size() && !espacio(x[q]) && x[q] != '=') ++q;
      std::string_view n = x.substr(ini, q - ini);
      while (q < x.size() && espacio(x[q])) ++q;
      if (q >= x.size() || x[q] != '=') roto();
      ++q;
      while (q < x.size() && espacio(x[q])) ++q;
      if (q >= x.size() || (x[q] != '"' && x[q] != '\'')) roto();
      char comilla = x[q++];
      size_t fin = x.find(comilla, q);
      if (fin == std::string_view::npos) roto();
      size_t dos = n.rfind(':');
      attr(dos == std::string_view::npos ? n : n.substr(dos + 1), x.substr(q, fin - q));
      q = fin + 1;
    }
  }

  // Skips a comment, processing instruction or declaration at p ('<' seen);
  // returns false when p starts an element or an end tag.
  bool saltar_especial() {
    if (p + 1 >= x.size() || (x[p + 1] != '!' && x[p + 1] != '?')) return false;
    if (x.compare(p, 4, "<!--") == 0) {
      size_t f = x.find("-->", p + 4);
      if (f == std::string_view::npos) roto();
      p = f + 3;
      return true;
    }
    if (x.compare(p, 2, "<?") == 0) {
      size_t f = x.find("?>", p + 2);
      if (f == std::string_view::npos) roto();
      p = f + 2;
      return true;
    }
    if (x.compare(p, 2, "<!") == 0 && x.compare(p, 9, "<![CDATA[") != 0) {
      size_t f = x.find('>', p + 2);
      if (f == std::string_view::npos) roto();
      p = f + 1;
      return true;
    }
    return false;
  }

  // Character data from p up to the next tag, CDATA sections and comments
  // included; p ends on that tag's '<', with at least one byte after it, so
  // that callers may look at x[p + 1]. Text always stands inside an element,
  // so the end of the sheet here is broken XML.
  void texto(std::string* out) {
    while (true) {
      size_t lt = x.find('<', p);
      if (lt == std::string_view::npos || lt + 1 >= x.size()) roto();
      if (out) decodificar(x.substr(p, lt - p), *out);
      p = lt;
      if (x[p + 1] != '!') return;
      if (x.compare(p, 9, "<![CDATA[") == 0) {
        size_t f = x.find("]]>", p + 9);
        if (f == std::string_view::npos) roto();
        if (out) out->append(x.substr(p + 9, f - p - 9));
        p = f + 3;
      } else if (x.compare(p, 4, "<!--") == 0) {
        saltar_especial();
      } else {
        return;
      }
    }
  }

  // The text of a string item (<is> or <si>) whose start tag has just been
  // read (not self-closing), up to its end tag: <t> directly or inside <r>
  // rich-text runs, joined; phonetic runs (<rPh>) and others skipped.
  void texto_de_item(std::string& out) {
    while (true) {
      texto(nullptr);
      if (saltar_especial()) continue;
      size_t m = p + 1;
      if (x[m] == '/') {
        p = x.find('>', m) + 1;
        if (p == 0) roto();
        return;  // the item's end tag
      }
      std::string_view nt = nombre(m);
      bool tsolo = atributos(m, [](auto, auto) {});
      p = m;
      if (tsolo) continue;
      if (nt == "t") {
        texto(&out);
        saltar_elemento();
      } else if (nt == "r") {
        while (true) {
          texto(nullptr);
          if (saltar_especial()) continue;
          size_t z = p + 1;
          if (x[z] == '/') {
            p = x.find('>', z) + 1;
            if (p == 0) roto();
            break;  // </r>
          }
          std::string_view nr = nombre(z);
          bool rsolo = atributos(z, [](auto, auto) {});
          p = z;
          if (rsolo) continue;
          if (nr == "t") texto(&out);
          saltar_elemento();
        }
      } else {
        saltar_elemento();
      }
    }
  }

  // Skips the element whose start tag has just been read (not self-closing).
  void saltar_elemento() {
    int nivel = 1;
    while (nivel > 0) {
      texto(nullptr);
      if (p >= x.size()) roto();
      if (saltar_especial()) continue;
      if (x[p + 1] == '/') {
        size_t f = x.find('>', p);
        if (f == std::string_view::npos) roto();
        p = f + 1;
        --nivel;
      } else {
        size_t q = p + 1;
        nombre(q);
        bool solo = atributos(q, [](auto, auto) {});
        p = q;
        if (!solo) ++nivel;
      }
    }
  }
};

// Column (0-based) of a reference "AB12" from its letters; false when it has
// none. The row part is not needed: a cell belongs to the row it stands in.
bool columna(std::string_view r, int& col) {
  size_t i = 0;
  int c = 0;
  while (i < r.size() && r[i] >= 'A' && r[i] <= 'Z' && c <= 16384) c = c * 26 + (r[i++] - 'A' + 1);
  if (i == 0 || c > 16384) return false;
  col = c - 1;
  return true;
}

}  // namespace

void recorrer_hoja(std::string_view xml, long desde, int n, const std::function<void(long)>& al_empezar_fila,
                   const std::function<void(const CeldaXml&)>& celda) {
  Escaner e{xml};
  // Up to <sheetData>.
  while (true) {
    size_t lt = xml.find('<', e.p);
    if (lt == std::string_view::npos) return;  // a sheet without data
    if (lt + 1 >= xml.size()) roto();
    e.p = lt;
    if (e.saltar_especial()) continue;
    size_t q = e.p + 1;
    if (xml[q] == '/') {
      e.p = q;
      continue;
    }
    std::string_view nom = e.nombre(q);
    bool solo = e.atributos(q, [](auto, auto) {});
    e.p = q;
    if (nom == "sheetData") {
      if (solo) return;
      break;
    }
  }

  long fila = 0;
  int col = -1;
  bool en_fila = false, fila_util = false;
  CeldaXml c;
  while (true) {
    e.texto(nullptr);
    if (e.p >= xml.size()) roto();
    if (e.saltar_especial()) continue;
    size_t q = e.p + 1;
    if (xml[q] == '/') {
      std::string_view nom = e.nombre(++q);
      size_t f = xml.find('>', q);
      if (f == std::string_view::npos) roto();
      e.p = f + 1;
      if (nom == "sheetData") return;
      if (nom == "row") en_fila = false;
      continue;
    }
    std::string_view nom = e.nombre(q);
    if (nom == "row") {
      long r = fila < LONG_MAX ? fila + 1 : fila;  // a row after the last row number stays on it
      bool solo = e.atributos(q, [&](std::string_view a, std::string_view v) {
        // A number too large for a long (past 2^31 on Windows) is past the
        // last row all the same.
        if (a == "r" && std::from_chars(v.data(), v.data() + v.size(), r).ec == std::errc::result_out_of_range)
          r = LONG_MAX;
      });
      e.p = q;
      if (r > MAX_FILAS) throw std::runtime_error("tiene filas después de la 1.048.576, la última de una hoja de Excel");
      fila = r;
      col = -1;
      fila_util = fila >= desde;
      if (fila_util) al_empezar_fila(fila);
      en_fila = !solo;
      continue;
    }
    if (nom == "c" && en_fila) {
      c.s = c.t = {};
      c.v.clear();
      c.is.clear();
      c.tiene_v = c.formula = c.tiene_is = false;
      int cc = col + 1;
      bool solo = e.atributos(q, [&](std::string_view a, std::string_view v) {
        if (a == "r") {
          int k;
          if (columna(v, k)) cc = k;
        } else if (a == "s") {
          c.s = v;
        } else if (a == "t") {
          c.t = v;
        }
      });
      e.p = q;
      col = cc;
      c.fila = fila;
      c.col = col;
      const bool util = fila_util && col < n;
      if (!solo) {
        // The cell's children: <v>, <f>, <is>; anything else is skipped.
        while (true) {
          e.texto(nullptr);
          if (e.p >= xml.size()) roto();
          if (e.saltar_especial()) continue;
          size_t k = e.p + 1;
          if (xml[k] == '/') {
            size_t f = xml.find('>', k);
            if (f == std::string_view::npos) roto();
            e.p = f + 1;
            break;  // </c>
          }
          std::string_view hijo = e.nombre(k);
          bool hsolo = e.atributos(k, [](auto, auto) {});
          e.p = k;
          if (hijo == "f") {
            c.formula = true;
            if (!hsolo) e.saltar_elemento();
          } else if (hijo == "v" && util) {
            c.tiene_v = true;
            if (!hsolo) {
              e.texto(&c.v);
              e.saltar_elemento();
            }
          } else if (hijo == "is" && util) {
            c.tiene_is = true;
            if (!hsolo) e.texto_de_item(c.is);
          } else if (!hsolo) {
            e.saltar_elemento();
          }
        }
      }
      if (util) celda(c);
      continue;
    }
    // Any other element inside sheetData is skipped whole.
    bool solo = e.atributos(q, [](auto, auto) {});
    e.p = q;
    if (!solo) e.saltar_elemento();
  }
}

void recorrer_textos(std::string_view xml, const std::function<void(const std::string&)>& item) {
  Escaner e{xml};
  std::string t;
  while (true) {
    size_t lt = xml.find('<', e.p);
    if (lt == std::string_view::npos) return;
    if (lt + 1 >= xml.size()) roto();
    e.p = lt;
    if (e.saltar_especial()) continue;
    size_t q = e.p + 1;
    if (xml[q] == '/') {  // an end tag: </sst>, or one of an element skipped below
      size_t f = xml.find('>', q);
      if (f == std::string_view::npos) roto();
      e.p = f + 1;
      continue;
    }
    std::string_view nom = e.nombre(q);
    bool solo = e.atributos(q, [](auto, auto) {});
    e.p = q;
    if (nom == "si") {
      t.clear();
      if (!solo) e.texto_de_item(t);
      item(t);
    } else if (nom != "sst" && !solo) {
      e.saltar_elemento();
    }
  }
}

}  // namespace libro::xlsx
