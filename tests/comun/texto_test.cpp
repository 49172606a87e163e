#include "comun/texto.h"
#include "comun/utf16.h"

#include <gtest/gtest.h>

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
