// The bridge's line reader against what a hostile page may send: values nested
// far too deep for any operation, NUL bytes in a line, ids holding a NUL.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "puente/api.h"
#include "puente/puente.h"
#include "comun/json_estricto.h"
#include "hostil/corpus.h"
#include "registro/base_prueba.h"

namespace {

class PuenteHostil : public ConBase {
 protected:
  // The replies of the bridge to these lines, one per line, read as JSON.
  std::vector<json> puente(const std::vector<std::string>& lineas) {
    std::string entrada;
    for (const auto& l : lineas) entrada += l + "\n";
    std::istringstream e(entrada);
    std::FILE* s = std::tmpfile();
    app::puente(e, s);
    std::rewind(s);
    std::vector<json> r;
    std::string linea;
    for (int c; (c = std::fgetc(s)) != EOF;) {
      if (c != '\n') {
        linea += static_cast<char>(c);
        continue;
      }
      r.push_back(json::parse(linea));
      linea.clear();
    }
    std::fclose(s);
    return r;
  }
  static std::string x(const json& r) { return r.value("x", std::string()); }
};

TEST_F(PuenteHostil, AnidarDemasiadoFallaEsaLlamadaYElPuenteSigue) {
  auto ops = app::API::operaciones();
  std::vector<std::string> lineas;
  for (const auto& op : ops)
    lineas.push_back("[\"" + op + "\", " + prueba::hostil::anidado(50000) + "]");
  lineas.push_back("[\"hoy\", " + std::string(50000, '{') + "]");
  lineas.push_back(R"(["hoy"])");
  auto r = puente(lineas);
  ASSERT_EQ(r.size(), ops.size() + 2);
  for (size_t i = 0; i + 1 < r.size(); ++i) {
    EXPECT_EQ(x(r[i]).rfind("Línea que no es JSON", 0), 0u) << r[i];
    EXPECT_NE(x(r[i]).find("niveles"), std::string::npos) << r[i];
  }
  EXPECT_TRUE(r.back().contains("r")) << r.back();
}

TEST_F(PuenteHostil, ElLimiteDejaPasarLoQueCabeYNoCuentaCorchetesDeTextos) {
  // At the limit the call reaches its operation, which answers for itself.
  const int n = comun::PROFUNDIDAD_JSON - 1;  // the call's own list is one level
  auto r = puente({"[\"hoy\", " + prueba::hostil::anidado(n) + "]",
                   "[\"hoy\", " + prueba::hostil::anidado(n + 1) + "]",
                   "[\"estado\", \"" + std::string(1000, '[') + "\"]"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(x(r[0]), "hoy recibe 0 argumentos, no 1.");
  EXPECT_NE(x(r[1]).find("niveles"), std::string::npos) << r[1];
  EXPECT_EQ(x(r[2]), "plantilla desconocida: " + std::string(1000, '['));
}

TEST_F(PuenteHostil, UnNulEnLaLineaLaHaceFallarYUnIdConNulSeNombraEntero) {
  auto r = puente({std::string("[\"hoy\"]\0basura", 14), std::string("[\"hoy\"\0]", 8), R"(["estado", "a\u0000b"])",
                   R"(["fila_guardar", "a\u0000b", "Datos", {"id": 1}])"});
  ASSERT_EQ(r.size(), 4u);
  for (int i : {0, 1}) {
    EXPECT_EQ(x(r[i]).rfind("Línea que no es JSON", 0), 0u) << r[i];
    EXPECT_NE(x(r[i]).find("NUL"), std::string::npos) << r[i];
  }
  EXPECT_EQ(x(r[2]), std::string("plantilla desconocida: a\0b", 26));
  EXPECT_EQ(x(r[3]), std::string("plantilla desconocida: a\0b", 26));
}

}  // namespace
