// A person's hand on the program's dialogs under an X server of the test's
// own: finding a top-level window by its title, clicking the mouse, and
// answering a dialog with the keyboard (the dialog's buttons carry
// mnemonics: Alt+letter presses one).
#pragma once
#include <string>

namespace prueba {

// The id of a window titled exactly `titulo` on `pantalla` (searched through
// the whole window tree), or 0 when there is none.
unsigned long ventana_titulada(const std::string& pantalla, const std::string& titulo);

// True once `ventana` is shown on the screen (mapped, and its parents too): a
// dialog's window exists, titled, a moment before that, and a key sent to it
// then is lost.
bool mostrada(const std::string& pantalla, unsigned long ventana);

// Gives `ventana` the keyboard focus and presses the key named `tecla` (an X
// keysym name: "Return", "Escape", "s"), with Alt held when `alt`. False when
// the display or the key cannot be had.
bool pulsar(const std::string& pantalla, unsigned long ventana, const std::string& tecla, bool alt = false);

// A real click of the first mouse button at (x, y) of the screen; false when
// the display cannot be had.
bool clic(const std::string& pantalla, int x, int y);

}  // namespace prueba
