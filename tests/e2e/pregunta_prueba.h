// Answering the program's question before an address leaves it ("Abrir un
// enlace", buttons «_Abrir» and «_No»), as a person does with the keyboard.
#pragma once
#include <functional>
#include <string>

#include "informe_prueba.h"
#include "x_dialogo.h"

namespace prueba {

inline const char* const PREGUNTA = "Abrir un enlace";

// Waits for the question on `pantalla` (while `vivo` says the program runs),
// and once it shows presses `tecla` (with Alt when `alt`: "a" opens, "n" does
// not; "Escape" and "Return" answer no) until that dialog is gone. False when
// no question came or it did not go.
inline bool responder(const std::string& pantalla, const std::string& tecla, bool alt,
                      const std::function<bool()>& vivo) {
  unsigned long d = 0;
  if (!hasta([&] { return ((d = ventana_titulada(pantalla, PREGUNTA)) && mostrada(pantalla, d)) || !vivo(); }) || !d)
    return false;
  // A key that came before the dialog took the focus is pressed again, only
  // on the same dialog: a later question has another window.
  for (int i = 0; i < 20; ++i) {
    if (ventana_titulada(pantalla, PREGUNTA) != d) return true;
    if (!pulsar(pantalla, d, tecla, alt)) return false;
    if (hasta([&] { return ventana_titulada(pantalla, PREGUNTA) != d; }, 5)) return true;
  }
  return false;
}

}  // namespace prueba
