// The fast-compression guard: a zlib stream opened at the default level on a
// thread holding a Compresion_rapida gets the fastest level (the workbook
// writer's streams go through the same hook); other threads, other levels and
// the time after the guard are left as they are. The level shows in the
// deflated size: the fastest one leaves this text larger.
#include "libro/compresion.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>

namespace {

// Text that the default level packs clearly better than the fastest one.
std::string texto() {
  std::string t;
  unsigned x = 12345;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245u + 12345u;
    static const char* const PALABRAS[] = {"caja ", "venta ", "1.234,56 ", "cobro ", "fiado ", "tasa ", "bs ", "dolar "};
    t += PALABRAS[(x >> 16) % 8];
  }
  return t;
}

// The deflated size of `t` through a stream opened at `nivel`.
size_t desinflado(const std::string& t, int nivel) {
  z_stream s{};
  if (deflateInit2(&s, nivel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::string salida(deflateBound(&s, t.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(t.data()));
  s.avail_in = static_cast<uInt>(t.size());
  s.next_out = reinterpret_cast<Bytef*>(salida.data());
  s.avail_out = static_cast<uInt>(salida.size());
  int r = deflate(&s, Z_FINISH);
  size_t n = s.total_out;
  deflateEnd(&s);
  return r == Z_STREAM_END ? n : 0;
}

}  // namespace

TEST(Compresion, ElGuardaDaElNivelMasRapidoSoloASuHiloYAlNivelPorDefecto) {
  const std::string t = texto();
  const size_t por_defecto = desinflado(t, Z_DEFAULT_COMPRESSION), rapido = desinflado(t, Z_BEST_SPEED),
               mejor = desinflado(t, Z_BEST_COMPRESSION);
  ASSERT_GT(por_defecto, 0u);
  ASSERT_GT(rapido, por_defecto) << "este texto no distingue los niveles";
  {
    libro::Compresion_rapida guarda;
    EXPECT_EQ(desinflado(t, Z_DEFAULT_COMPRESSION), rapido);
    EXPECT_EQ(desinflado(t, Z_BEST_COMPRESSION), mejor);  // a level asked for is kept
    size_t otro_hilo = 0;
    std::thread([&] { otro_hilo = desinflado(t, Z_DEFAULT_COMPRESSION); }).join();
    EXPECT_EQ(otro_hilo, por_defecto);
  }
  EXPECT_EQ(desinflado(t, Z_DEFAULT_COMPRESSION), por_defecto);
}
