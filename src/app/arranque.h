// Start-up: the command-line flags, and the window with the page bridge bound
// to it.
//
//   banderas(args)              which flags the arguments hold (matched whole)
//   guion_del_puente(op, clave) the script that gives pages window.cuadrix.api
//   guion_del_puente_navegador(op, aparte)  the same for the browser front end
//   ventana(depurar, navegador) the settings of the program's one window
#pragma once
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace app {

struct Banderas {
  bool probar = false;   // "--probar": the self-test, with debug mode off
  bool depurar = false;  // "--debug" (without --probar): developer tools
  bool puente = false;   // "--puente": the bridge on standard input/output, no window
  bool version = false;  // "--version": print the version and end
  bool ayuda = false;    // "--help": print the flags and end
  bool navegador = false;  // "--navegador" (always on Windows): the pages in the system's browser
};

// "Cuadrix <version>".
std::string texto_version();

// The usage text in Spanish: the flags and where the user's data live.
std::string texto_ayuda();

// Flags are matched whole and exactly, wherever they stand; anything else
// ("--PROBAR", "--probar=1", "-debug") is ignored.
Banderas banderas(const std::vector<std::string>& args);

// Name of the script message handler the bridge posts to.
inline const char* const MANEJADOR = "cuadrix";

// The bridge script: defines window.cuadrix.api with one function per name in
// `operaciones`, each returning a Promise. At its document's start it posts
// [clave, marca, documento] (a mark of this document and its address then);
// each call posts [clave, marca, documento, name, [args]].
std::string guion_del_puente(const std::vector<std::string>& operaciones, const std::string& clave);

// The bridge script for the browser front end: the same window.cuadrix.api,
// each call a POST to the local server, and the server's pushes followed
// through an event stream. The replies of calls that take their turn reach the
// page in the order the calls went; those named in `aparte` (which run apart
// from the others) as they come.
std::string guion_del_puente_navegador(const std::vector<std::string>& operaciones,
                                       const std::vector<std::string>& aparte = {});

// A fresh random key for the bridge's messages (hex digits).
std::string clave_nueva();

// The window: title "Cuadrix", 1420 x 940 (at least 980 x 620), the current
// skin's colour, the launcher page's view URL, the bridge script followed by
// the page kit's kit.js and barra.js and its base.css from the resource folder,
// and the pages allowed: the resource folder's web/ and the templates folder.
// With `navegador` the bridge script is the browser's, and the window names
// the pages' folder and the catalogued templates for the server to serve.
// Calls reach what their document may (llamadas.h); the exchange rate, the
// file dialog, installs (which may ask the user) and web addresses (which ask
// the user) run apart from the other calls.
// Closing asks first when a form holds typed, unsaved input (cierre_formulario.h),
// then makes one last write of unsaved templates (cierre.h).
plataforma::Ventana ventana(bool depurar, bool navegador = false);

}  // namespace app
