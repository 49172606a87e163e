// SHA-256 of bytes, in the program's own code so that every system gives the
// same digest without a library.
//
//   sha256_hex(datos)   the digest as 64 lower-case hexadecimal digits
#pragma once
#include <string>
#include <string_view>

namespace comun {

std::string sha256_hex(std::string_view datos);

}  // namespace comun
