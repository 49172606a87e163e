// The reply text written straight to a stream is the library's own dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "comun/json_salida.h"

namespace {

std::string escrito(const json& v) {
  std::FILE* f = std::tmpfile();
  comun::escribir_json(v, f);
  std::fflush(f);
  std::string r(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  size_t n = std::fread(r.data(), 1, r.size(), f);
  std::fclose(f);
  r.resize(n);
  return r;
}

TEST(EscribirJson, MismoTextoQueDump) {
  json filas = json::array();
  for (int i = 0; i < 3000; ++i)
    filas.push_back({{"id", i}, {"concepto", "Venta n.º " + std::to_string(i) + " \"ñ\"\t"}, {"monto", i * 1.25 + 0.1}});
  json casos[] = {
      nullptr, true, 0, -7, 18446744073709551615u, 0.1, -0.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
      "", "a\\b\"c\n\u0001", std::string("bytes rotos \xff\xfe y medio \xc3"), json::array(), json::object(),
      // Texts longer than the pieces the stream is handed, and a long run of
      // short pieces across their edges.
      std::string(40000, 'x'), std::string(16383, 'y') + "\xff" + std::string(20000, 'z'),
      {{"r", {{"hojas", {{"Mov", filas}}}, {"vacio", json::object()}}}, {"url", "file:///tmp/a b"}},
  };
  for (const json& v : casos) {
    std::string esperado = v.dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(escrito(v), esperado) << esperado.substr(0, 80);
  }
}

}  // namespace
