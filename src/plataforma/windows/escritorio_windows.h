// What only Windows has, for the program's Windows build (declared here,
// defined only there; plataforma.h keeps the functions every system has):
//
//   identidad_windows()               the taskbar identity "Orvana.Cuadrix"
//   copiar_texto(texto)               the clipboard as CF_UNICODETEXT
//   aviso(titulo, texto)              a message box with one button
//   dialogo(titulo, texto, si, no)    a question with two buttons of the program's own
//   cerrar_dialogos()                 answers "no" to the dialog on screen
//   vigilar_sesion(pedir_fin)         the end of the user's session (logoff, shutdown)
//   mensaje_de_error(codigo)          the system's own text of a Win32 error
//   sin_consola()                     whether standard error reaches nobody
#pragma once
#include <functional>
#include <string>

namespace plataforma {

// Sets the process's taskbar identity (SetCurrentProcessExplicitAppUserModelID
// of shell32, looked up at run time) to "Orvana.Cuadrix", before any window
// exists. Every failure is ignored.
void identidad_windows();

// Replaces the clipboard's content with `texto` as CF_UNICODETEXT; it stays
// there after the call ("" empties the clipboard's text). "" when done,
// otherwise the failure's message. A clipboard held by another program is
// tried again for about a second.
std::string copiar_texto(const std::string& texto);

// Shows a message box with `texto` and one button, over every window, and
// waits until it is closed. For what the program must say before it has a
// window, or when it has none (the start from inside a zip). Any thread.
void aviso(const std::string& titulo, const std::string& texto);

// Asks a question over every window in a dialog of the program's own with
// the buttons `si` and `no` (GTK's "_" mnemonics allowed) and waits: true
// only for `si`. `no` is the default, and Escape and the close box give it.
// A task dialog where the system has one (common controls 6), else a message
// box whose Yes/No the text explains. Any thread; one dialog at a time.
bool dialogo(const std::string& titulo, const std::string& texto, const std::string& si, const std::string& no);

// Answers "no" to the dialog on screen, if any (the window is gone).
void cerrar_dialogos();

// Watches the end of the user's session from a hidden window of a thread of
// its own. When Windows ends the session (logoff, shutdown, restart) it tells
// Windows why it waits ("Cuadrix está guardando tus cambios."), runs
// `pedir_fin` (which asks the program to end as a signal does) and then waits
// for the process to end (at most 60 s): the program's end path, its last
// write and the unsaved copy, runs meanwhile on its own threads. Call once.
void vigilar_sesion(std::function<void()> pedir_fin);

// The system's text for the Win32 error `codigo` (GetLastError), in the
// user's language, without its final line end.
std::string mensaje_de_error(unsigned long codigo);

// True when the process has no standard error to write to (a GUI program
// started from Explorer or a shortcut): what it has to say needs a box. A
// program whose output is captured (a console, a test) has one, and is never
// kept waiting by a box nobody will close.
bool sin_consola();

}  // namespace plataforma
