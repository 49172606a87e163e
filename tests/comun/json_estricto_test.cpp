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
