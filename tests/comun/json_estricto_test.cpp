/*
 * Checks that JSON text is accepted only as UTF-8 without a BOM, within a nesting limit and
 * without NUL bytes. Refusals come back as an empty result plus a message, or as an exception from
 * analizar_json.
 */
#include "comun/json_estricto.h"

#include <gtest/gtest.h>

TEST(JsonEstricto, RechazaBomUtf8MaloYNoJson) {
  std::string error;
  EXPECT_TRUE(comun::json_de_texto("{\"a\": \"ñ\"}", error));
  EXPECT_FALSE(comun::json_de_texto("\xEF\xBB\xBF{}", error));
  EXPECT_NE(error.find("BOM"), std::string::npos);
  EXPECT_FALSE(comun::json_de_texto("{\"a\": \"\xE9\"}", error));  // Latin-1, not UTF-8
  EXPECT_FALSE(comun::json_de_texto("{a:1}", error));
}

TEST(JsonEstricto, ObjetoPedidoEnLaRaiz) {
  std::string error;
  EXPECT_FALSE(comun::leer_json("/no/existe/plantilla.json", error));
  EXPECT_FALSE(error.empty());
}

// Nesting past the limit and NUL bytes are refused before the JSON library
// sees them; brackets inside texts (escaped quotes included) do not count.
TEST(JsonEstricto, LimiteDeAnidamientoYBytesNulos) {
  const int n = comun::PROFUNDIDAD_JSON;
  // The opener {"a": is 5 bytes long, so k * 5 is the offset between openers and closers where the
  // object rows insert the value 1; two levels give {"a":{"a":1}}.
  auto anidado = [](int k, const std::string& abre, const std::string& cierra) {
    std::string s;
    for (int i = 0; i < k; ++i) s += abre;
    for (int i = 0; i < k; ++i) s += cierra;
    return s;
  };
  // texto is a std::string, built with an explicit length in the NUL rows, because a plain literal
  // would end at its first NUL.
  struct Caso {
    std::string texto;
    bool vale;
  } casos[] = {
      {anidado(n, "[", "]"), true},
      {anidado(n + 1, "[", "]"), false},
      {anidado(n, "{\"a\":", "}").replace(n * 5, 0, "1"), true},
      {anidado(n + 1, "{\"a\":", "}").replace((n + 1) * 5, 0, "1"), false},
      {"[\"" + std::string(100000, '[') + "\"]", true},
      {"[\"\\\"" + std::string(100000, '{') + "\"]", true},
      {anidado(100000, "[", "]"), false},
      {std::string("[1]\0[2]", 7), false},
      {std::string("[\"a\0b\"]", 7), false},
      {std::string("\0", 1), false},
  };
  for (const auto& c : casos) {
    std::string error;
    EXPECT_EQ(comun::json_de_texto(c.texto, error).has_value(), c.vale) << c.texto.substr(0, 40) << " " << error;
    if (c.vale) continue;
    // A message naming levels or NUL shows that the early check refused the text, not the parser's
    // own syntax rules.
    try {
      comun::analizar_json(c.texto);
      ADD_FAILURE() << "aceptado: " << c.texto.substr(0, 40);
    } catch (const json::parse_error& e) {
      const std::string m = e.what();
      EXPECT_TRUE(m.find("niveles") != std::string::npos || m.find("NUL") != std::string::npos) << m;
    }
  }
}
