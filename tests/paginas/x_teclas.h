// A person's keyboard on the program's window under the test's X server: keys
// pressed with modifiers and text typed go through the X server, the toolkit
// and the web view, as real key presses do, not through a page's script.
#pragma once
#include <string>
#include <vector>

namespace prueba {

// Gives `ventana` the keyboard focus and presses the key named `tecla` (an X
// keysym name: "Tab", "Escape", "Return", "f") while the modifiers named in
// `con` ("Control_L", "Shift_L", "Alt_L") are held. False when the display
// or a key cannot be had.
bool teclear(const std::string& pantalla, unsigned long ventana, const std::string& tecla,
             const std::vector<std::string>& con = {});

// Gives `ventana` the keyboard focus, without pressing anything. False when
// the display cannot be had.
bool dar_foco(const std::string& pantalla, unsigned long ventana);

// Types `texto` (ASCII letters, digits, blanks and , . / - :) into the
// focused control of `ventana`, Shift held for capitals. False when the
// display or a character's key cannot be had.
bool escribir(const std::string& pantalla, unsigned long ventana, const std::string& texto);

// Whether `ventana` is mapped and viewable: a dialog found by its title may
// not be on the screen yet, and keys sent to it then go elsewhere.
bool a_la_vista(const std::string& pantalla, unsigned long ventana);

// The largest viewable window that the process `pid` owns (its _NET_WM_PID),
// searched through the whole window tree: the browser's window, whose title
// is the page's. 0 when there is none.
unsigned long ventana_de_proceso(const std::string& pantalla, long pid);

}  // namespace prueba
