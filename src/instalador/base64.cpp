#include "instalador/base64.h"

#include <array>

namespace instalador {

namespace {

// Value of each byte in the alphabet, -1 outside it.
constexpr std::array<signed char, 256> valores() {
  std::array<signed char, 256> v{};
  for (auto& x : v) x = -1;
  const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alfabeto[i])] = static_cast<signed char>(i);
  return v;
}
constexpr auto VALOR = valores();

}  // namespace

std::optional<std::string> decodificar_base64(std::string_view texto, std::string& error) {
  std::string r;
  r.reserve(texto.size() / 4 * 3 + 3);
  unsigned bloque = 0;   // bits gathered for the current group of four
  size_t datos = 0;      // alphabet characters seen
  size_t relleno = 0;    // '=' seen
  for (char ch : texto) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      error = "el texto tiene caracteres que no son ASCII";
      return std::nullopt;
    }
    if (c == '=') {
      ++relleno;
      continue;
    }
    int v = VALOR[c];
    if (v < 0) continue;  // line breaks, blanks and other ASCII outside the alphabet
    if (relleno) {
      error = "relleno incorrecto: hay datos después del relleno";
      return std::nullopt;
    }
    bloque = (bloque << 6) | static_cast<unsigned>(v);
    if (++datos % 4 == 0) {
      r += static_cast<char>(bloque >> 16);
      r += static_cast<char>(bloque >> 8);
      r += static_cast<char>(bloque);
      bloque = 0;
    }
  }
  size_t sobran = datos % 4;
  if (sobran == 1) {
    error = "cantidad de caracteres incorrecta";
    return std::nullopt;
  }
  // A last group of two characters needs "==", of three "=", a whole group none.
  size_t esperado = sobran == 0 ? 0 : 4 - sobran;
  if (relleno != esperado) {
    error = "relleno incorrecto";
    return std::nullopt;
  }
  if (sobran == 2) {
    r += static_cast<char>(bloque >> 4);
  } else if (sobran == 3) {
    r += static_cast<char>(bloque >> 10);
    r += static_cast<char>(bloque >> 2);
  }
  return r;
}

}  // namespace instalador
