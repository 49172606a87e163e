#include "comun/texto.h"
#include "comun/utf16.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <glib.h>
#endif

using comun::clave;
using comun::texto;

TEST(FormaDeTexto, CadaClaseDeValor) {
  struct Caso {
    json v;
    const char* esperado;
  };
  const Caso casos[] = {
      {7, "7"},
      {-12, "-12"},
      {json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {7.0, "7.0"},
      {36.5, "36.5"},
      {-0.5, "-0.5"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1.2345678901234568e+17, "1.2345678901234568e+17"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0, "0.0"},
      {true, "True"},
      {false, "False"},
      {"7", "7"},
      {"", ""},
      {json::array({1, "a"}), "[1,\"a\"]"},
  };
  for (const auto& c : casos) EXPECT_EQ(texto(c.v), c.esperado) << c.v.dump();
}

TEST(FormaDeTexto, NuloYAusenteSoloSeIgualanEntreSi) {
  json nulo = nullptr;
  EXPECT_EQ(clave(nullptr), clave(nulo));
  EXPECT_NE(clave(nulo), clave(json(texto(nulo))));  // not even the text that spells it
  EXPECT_NE(clave(nulo), clave(json("")));
  EXPECT_EQ(clave(json(7)), clave(json("7")));
  EXPECT_NE(clave(json(7)), clave(json(7.0)));
}

TEST(FormaDeTexto, MinusculasYRecorteUnicode) {
  EXPECT_EQ(comun::minusculas("Días ÁRBOL"), "días árbol");
  EXPECT_EQ(comun::recortar("\xC2\xA0 12,5 \t\n"), "12,5");
  EXPECT_EQ(comun::recortar("   "), "");
}

TEST(FormaDeTexto, GramaticaDeDecimal) {
  struct Caso {
    const char* s;
    int signo;
  };
  const Caso casos[] = {{"12", 0},  {"-3.5", 1}, {"+.5", 1}, {"7.", 0},  {"1e3", 0},  {"2E-4", 0},
                        {"", -1},   {"-", -1},   {".", -1},  {"12,5", -1}, {"1e", -1}, {"inf", -1},
                        {"0x10", -1}, {" 1", -1}, {"1 ", -1}, {"1.2.3", -1}};
  for (const auto& c : casos) {
    std::string s = c.s;
    EXPECT_EQ(comun::signo_de_decimal(s, 0, s.size()), c.signo) << c.s;
  }
}

TEST(Texto, Utf16IdaYVuelta) {
  const std::string bien = "año Ñ € 😀 x";
  std::u16string u = comun::a_utf16(bien);
  EXPECT_EQ(u, u"año Ñ € 😀 x");
  EXPECT_EQ(comun::de_utf16(u), bien);
  // Malformed input never passes through as bytes the system would misread.
  EXPECT_EQ(comun::a_utf16("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(comun::a_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");        // overlong "/"
  EXPECT_EQ(comun::a_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate in UTF-8
  EXPECT_EQ(comun::de_utf16(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(FormaDeTexto, Utf8ValidoYRecorteEnCasosLimite) {
  struct Caso {
    std::string s;
    bool valido;
    std::string recortado;  // recortar(s): an invalid text comes back as it is
  };
  const Caso casos[] = {
      {"", true, ""},
      {"a\xC3\xB1o", true, "a\xC3\xB1o"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},                // emoji
      {std::string("a\0b", 3), false, std::string("a\0b", 3)},       // NUL
      {"\xC3", false, "\xC3"},                                       // cut short
      {"\xC0\xAF", false, "\xC0\xAF"},                               // overlong "/"
      {"\xE0\x80\xAF", false, "\xE0\x80\xAF"},                       // overlong, 3 bytes
      {"\xED\xA0\x80", false, "\xED\xA0\x80"},                       // a surrogate
      {"\xF4\x90\x80\x80", false, "\xF4\x90\x80\x80"},               // above U+10FFFF
      {"\x80 x", false, "\x80 x"},                                   // stray continuation
      {" \xE3\x80\x80x\xE2\x80\xA8 ", true, "x"},                    // ideographic space, line separator
      {"\xE2\x80\x8Bx\xE2\x80\x8B", true, "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is no blank
      {"\vx\f", true, "\vx"},                                        // vertical tab is no blank
      {"\xC2\x85x", true, "\xC2\x85x"},                              // nor U+0085
      {"a \xC2\xA0 b", true, "a \xC2\xA0 b"},                        // blanks inside stay
  };
  for (const auto& c : casos) {
    EXPECT_EQ(comun::utf8_valido(c.s), c.valido) << testing::PrintToString(c.s);
    EXPECT_EQ(comun::recortar(c.s), c.recortado) << testing::PrintToString(c.s);
  }
}

#ifndef _WIN32
// The portable code must answer as GLib did before it, over every code point
// and every short byte sequence around the edges of the encoding.
TEST(FormaDeTexto, Utf8ValidoYBlancosComoGlib) {
  for (unsigned cp = 1; cp <= 0x10FFFF; ++cp) {
    std::string u;
    comun::anadir_utf8(u, cp);  // surrogates too, as the bytes GLib refuses
    ASSERT_EQ(comun::utf8_valido(u), static_cast<bool>(g_utf8_validate(u.data(), u.size(), nullptr))) << cp;
    if (!comun::utf8_valido(u)) continue;
    ASSERT_EQ(comun::recortar(u + "x") == "x", static_cast<bool>(g_unichar_isspace(cp)))
        << cp;
  }
  std::string s(3, '\0');
  for (unsigned a = 1; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) {
      s.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(comun::utf8_valido(s), static_cast<bool>(g_utf8_validate(s.data(), s.size(), nullptr))) << a << ' ' << b;
      if (a < 0xE0 || a > 0xF4) continue;
      for (unsigned c = 0x70; c < 0xD0; ++c) {
        s.push_back(static_cast<char>(c));
        ASSERT_EQ(comun::utf8_valido(s), static_cast<bool>(g_utf8_validate(s.data(), s.size(), nullptr)))
            << a << ' ' << b << ' ' << c;
        s.pop_back();
      }
    }
}
#endif
