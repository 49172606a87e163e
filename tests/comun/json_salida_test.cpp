// The reply text written straight to a stream is the library's own dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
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

// Texts built from pieces chosen to sit on the edges of UTF-8 and of the
// escapes (overlong forms, surrogates, the last code point and past it, cut
// sequences, control characters, DEL), and numbers of every kind.
TEST(EscribirJson, MismoTextoQueDumpEnValoresAlAzar) {
  const std::string piezas[] = {"a", " ", "\"", "\\", "/", "\x7f", "\x01", "\x1f", "\n", "\r", "\t", "\b", "\f",
                                "ñ", "€", "😀", "\xc0\x80", "\xc1\xbf", "\xc2\x80", "\xdf\xbf", "\xe0\x9f\xbf",
                                "\xe0\xa0\x80", "\xed\x9f\xbf", "\xed\xa0\x80", "\xef\xbf\xbf", "\xf0\x8f\xbf\xbf",
                                "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
                                "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\x80", "\xbf", "\xfe", "\xff", std::string(1, '\0')};
  std::mt19937 azar(13);
  auto texto = [&] {
    std::string t;
    for (int n = azar() % 6; n > 0; --n) t += piezas[azar() % std::size(piezas)];
    return t;
  };
  auto numero = [&]() -> json {
    switch (azar() % 5) {
      case 0: return static_cast<std::int64_t>(azar()) - static_cast<std::int64_t>(azar()) * 4096;
      case 1: return static_cast<std::uint64_t>(azar()) << 32 | azar();
      case 2: return std::ldexp(static_cast<double>(azar()) - 2e9, static_cast<int>(azar() % 200) - 100);
      case 3: return static_cast<double>(azar() % 100000) / 100;
      default: return std::numeric_limits<double>::infinity();
    }
  };
  for (int i = 0; i < 2000; ++i) {
    json v = json::object();
    v[texto()] = texto();
    v["n"] = json::array({numero(), numero(), texto(), nullptr, false});
    v[texto()] = json::object({{texto(), numero()}});
    std::string esperado = v.dump(-1, ' ', false, json::error_handler_t::replace);
    ASSERT_EQ(escrito(v), esperado) << i;
  }
}

}  // namespace
