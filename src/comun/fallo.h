// Failures whose message may hold any byte. std::runtime_error keeps its
// message as a C string, so a message naming an id that holds a NUL would
// reach the caller cut at that NUL; `Fallo` keeps the whole text beside it.
//
//   Fallo(m)          a std::runtime_error that also keeps `m` whole
//   mensaje_de(e)     the whole message of any failure: a Fallo's text, what() otherwise
#pragma once
#include <stdexcept>
#include <string>

namespace comun {

struct Fallo : std::runtime_error {
  std::string mensaje;
  explicit Fallo(const std::string& m) : std::runtime_error(m), mensaje(m) {}
};

inline std::string mensaje_de(const std::exception& e) {
  if (const auto* f = dynamic_cast<const Fallo*>(&e)) return f->mensaje;
  return e.what();
}

}  // namespace comun
