// Strict standard Base64 (the +/ alphabet with = padding), for the content of a
// file dropped onto the window.
//
//   decodificar_base64(texto, error)   the bytes, or nothing with the fault in `error`
//
// Characters outside the alphabet that are ASCII (line breaks, blanks) are
// skipped; text outside ASCII, a wrong number of characters and wrong padding
// are faults.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace instalador {

// Decodes `texto`. On failure returns nothing and puts a short Spanish
// description of the fault in `error` ("relleno incorrecto", ...).
std::optional<std::string> decodificar_base64(std::string_view texto, std::string& error);

}  // namespace instalador
