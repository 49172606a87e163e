// Zip files written byte by byte, so that tests can say anything a hostile
// archive says: sizes its directory claims that its data does not have, and
// deflated entries far larger than their compressed data (made in pieces,
// never whole in memory).
#pragma once
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace prueba::zip_crudo {

struct Entrada {
  Entrada() = default;
  Entrada(std::string n, std::string d) : nombre(std::move(n)), datos(std::move(d)) {}
  std::string nombre;
  std::string datos;        // stored or deflated as `desinflar` says
  bool desinflar = true;
  // Sizes the archive claims instead of the real ones.
  std::optional<std::uint32_t> tamano_dicho;
  // When set, the entry's content is this many pieces from `pieza` (datos is
  // ignored), deflated as it goes.
  std::uint64_t repetir = 0;
  std::function<std::string(std::uint64_t)> pieza;
};

namespace detalle {

inline void u16(std::string& o, std::uint32_t v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>((v >> 8) & 0xFF);
}
inline void u32(std::string& o, std::uint32_t v) {
  u16(o, v & 0xFFFF);
  u16(o, v >> 16);
}

struct Empacada {
  std::string datos;  // as stored in the archive
  std::uint32_t crc = 0;
  std::uint64_t tamano = 0;  // inflated
};

inline Empacada empacar(const Entrada& e) {
  Empacada r;
  r.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  if (!e.desinflar && !e.repetir) {
    r.datos = e.datos;
    r.tamano = e.datos.size();
    r.crc = static_cast<std::uint32_t>(crc32(r.crc, reinterpret_cast<const Bytef*>(e.datos.data()),
                                             static_cast<uInt>(e.datos.size())));
    return r;
  }
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string salida(1 << 16, '\0');
  auto meter = [&](const std::string& trozo, int fin) {
    r.crc = static_cast<std::uint32_t>(
        crc32(r.crc, reinterpret_cast<const Bytef*>(trozo.data()), static_cast<uInt>(trozo.size())));
    r.tamano += trozo.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(trozo.data()));
    z.avail_in = static_cast<uInt>(trozo.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(salida.data());
      z.avail_out = static_cast<uInt>(salida.size());
      deflate(&z, fin);
      r.datos.append(salida.data(), salida.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  if (e.repetir) {
    for (std::uint64_t i = 0; i < e.repetir; ++i) meter(e.pieza(i), Z_NO_FLUSH);
    meter("", Z_FINISH);
  } else {
    meter(e.datos, Z_FINISH);
  }
  deflateEnd(&z);
  return r;
}

}  // namespace detalle

// Writes the archive at `ruta`.
inline void escribir(const std::string& ruta, const std::vector<Entrada>& entradas) {
  using namespace detalle;
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  std::string central;
  std::uint32_t desplazamiento = 0;
  for (const Entrada& e : entradas) {
    Empacada p = empacar(e);
    const bool guardada = !e.desinflar && !e.repetir;
    const std::uint32_t dicho = e.tamano_dicho ? *e.tamano_dicho : static_cast<std::uint32_t>(p.tamano);
    auto cabeza = [&](std::string& o, bool en_central) {
      u32(o, en_central ? 0x02014b50 : 0x04034b50);
      if (en_central) u16(o, 20);  // made by
      u16(o, 20);                  // needed
      u16(o, 0);                   // flags
      u16(o, guardada ? 0 : 8);
      u16(o, 0);  // time
      u16(o, 0x21);  // date: 1980-01-01
      u32(o, p.crc);
      u32(o, static_cast<std::uint32_t>(p.datos.size()));
      u32(o, dicho);
      u16(o, static_cast<std::uint32_t>(e.nombre.size()));
      u16(o, 0);  // extra
      if (en_central) {
        u16(o, 0);  // comment
        u16(o, 0);  // disk
        u16(o, 0);  // internal attributes
        u32(o, 0);  // external attributes
        u32(o, desplazamiento);
      }
      o += e.nombre;
    };
    std::string local;
    cabeza(local, false);
    cabeza(central, true);
    f.write(local.data(), static_cast<std::streamsize>(local.size()));
    f.write(p.datos.data(), static_cast<std::streamsize>(p.datos.size()));
    desplazamiento += static_cast<std::uint32_t>(local.size() + p.datos.size());
  }
  std::string fin;
  u32(fin, 0x06054b50);
  u16(fin, 0);
  u16(fin, 0);
  u16(fin, static_cast<std::uint32_t>(entradas.size()));
  u16(fin, static_cast<std::uint32_t>(entradas.size()));
  u32(fin, static_cast<std::uint32_t>(central.size()));
  u32(fin, desplazamiento);
  u16(fin, 0);
  f.write(central.data(), static_cast<std::streamsize>(central.size()));
  f.write(fin.data(), static_cast<std::streamsize>(fin.size()));
  if (!f) throw std::runtime_error("no se pudo escribir " + ruta);
}

}  // namespace prueba::zip_crudo
