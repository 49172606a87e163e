// The self-test run (--probar): drives the real window as a user would, opens
// every installed template, asks each page about itself, switches the theme,
// opens and closes tabs, prints a report that ends in a verdict, and closes the
// window, which ends the program.
//
//   prueba_segura()              the entry start-up runs on a thread of its own
//   prueba()                     the run itself
//   afirmar(que, cond, detalle)  records and prints one check
//   mirar(js, intentos)          evaluates a script in the current page (3 tries)
//   lee()                        the view probe's answer as a record ({} without one)
//   sin_mitades(respuesta)       a page's JSON answer with each lone surrogate escape
//                                (half an emoji) made U+FFFD, so that it parses
#pragma once
#include <optional>
#include <string>

#include "comun/json.h"

namespace app {

void prueba_segura();
void prueba();
void afirmar(const std::string& que, const json& cond, const std::string& detalle = "");
std::optional<json> mirar(const std::string& js, int intentos = 3);
json lee();

// A page's JSON.stringify answer in which every \uD800-\uDFFF escape that is
// not one half of a pair is replaced by \uFFFD. A text slice that cuts an
// emoji in two leaves such a half, which the JSON reader refuses.
std::string sin_mitades(const std::string& respuesta);

}  // namespace app
