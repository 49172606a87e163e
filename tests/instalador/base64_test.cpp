/*
 * Checks the Base64 decoder against two tables: texts that must give exact bytes, and texts that
 * must give no result and an exact error message.
 */
#include "instalador/base64.h"

#include <gtest/gtest.h>

using instalador::decodificar_base64;

TEST(Base64, DecodificaYSaltaLoQueNoEsDelAlfabeto) {
  // Line breaks and spaces are skipped even between padding signs: the fifth text reduces to
  // QUJDRA==, four bytes.
  const std::pair<std::string, std::string> buenos[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJD\r\nRA =\n=\n", "ABCD"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"AP8A", std::string("\0\xFF\0", 3)},
  };
  for (const auto& [texto, bytes] : buenos) {
    std::string error;
    auto r = decodificar_base64(texto, error);
    // Fatal, because the next check dereferences the result.
    ASSERT_TRUE(r) << texto << ": " << error;
    EXPECT_EQ(*r, bytes) << texto;
  }
}

TEST(Base64, RechazaRellenoLongitudYNoAscii) {
  // Five data characters leave one over, only 6 bits, so QUJDR=== reports the count, not its
  // padding.
  const std::pair<std::string, std::string> malos[] = {
      {"QQ", "relleno incorrecto"},
      {"QQ=", "relleno incorrecto"},
      {"QQ===", "relleno incorrecto"},
      {"QUJD=", "relleno incorrecto"},
      {"QUI==", "relleno incorrecto"},
      {"=", "relleno incorrecto"},
      {"QQ==QUJD", "relleno incorrecto: hay datos después del relleno"},
      {"Q", "cantidad de caracteres incorrecta"},
      {"QUJDR===", "cantidad de caracteres incorrecta"},
      {"QUJD\xC2\xA0", "el texto tiene caracteres que no son ASCII"},
  };
  for (const auto& [texto, mensaje] : malos) {
    std::string error;
    EXPECT_FALSE(decodificar_base64(texto, error)) << texto;
    EXPECT_EQ(error, mensaje) << texto;
  }
}
