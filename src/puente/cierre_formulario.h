// Closing the window while the page shown holds a form with something typed
// and not saved: the user is asked first, and may go back to the form.
//
//   GUION_A_MEDIAS   the page's answer to "does a form hold typed, unsaved input?"
//   dejar_cerrar()   whether the window may close: no such form, or the user said so
#pragma once

namespace app {

// Evaluated in the page shown: true only when the page kit says that a form
// holds something typed and not saved (CX.formularioAMedias).
inline const char* const GUION_A_MEDIAS =
    "!!(window.CX && typeof CX.formularioAMedias === 'function' && CX.formularioAMedias() === true)";

// Asks the page shown whether a form holds typed, unsaved input and, when it
// does, asks the user whether to close anyway ("no" is the default). True when
// the window may close: no such form, the page cannot answer (it is loading or
// gone), or the user chose to close. Waits for the user; never call it on the
// main thread.
bool dejar_cerrar();

}  // namespace app
