// What both systems' one-program-per-folder code shares (instancia.cpp,
// windows/instancia.cpp).
//
//   rechazar_segundo(base)   prints on standard error why a second start on `base`
//                            ends, and gives its exit status (1)
//   huella_de_carpeta(texto) FNV-1a of the folder's text: the same folder gives the
//                            same channel name in every build
//   carpeta_canonica(base)   the folder's absolute, canonical spelling (`base` when it
//                            cannot be worked out)
#pragma once
#include <cstdint>
#include <string>

namespace app {

int rechazar_segundo(const std::string& base);
std::uint64_t huella_de_carpeta(const std::string& texto);
std::string carpeta_canonica(const std::string& base);

}  // namespace app
