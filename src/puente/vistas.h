// Where the program's own read-only files live, and the addresses the window
// loads: a page file's file URI followed by the theme in its fragment, so that
// every page paints in the right colours from its first paint.
//
//   carpeta_recursos()              the folder that holds web/
//   recurso(rel)                    a path inside it
//   LANZADOR                        full path of the launcher page, set once at start-up
//   direccion(ruta, tema, piel)     "<file URI of ruta>#tema=<tema>&piel=<piel>" (pure)
//   url_de(ruta)                    the view URL of a page file, with the current theme
//   url_lanzador()                  url_de(LANZADOR), built afresh at every call
#pragma once
#include <string>

namespace app {

// The resource folder: the executable's folder when it holds web/ (the program
// runs unpackaged), else ../share/cuadrix beside it when that holds web/ (the
// program is installed), else the executable's folder (comun/casa.h). It is not the home
// folder, though unpackaged they are the same folder.
std::string carpeta_recursos();

// `rel` joined to the resource folder.
std::string recurso(const std::string& rel);

// Full path of the launcher page (<resource folder>/web/index.html). Set by
// start-up before the window exists; empty until then, and url_lanzador() then
// works it out itself.
extern std::string LANZADOR;

// The view URL of an absolute path, Windows-form ("D:\Caja Chica\x.html",
// "\\servidor\recurso\x.html") or POSIX: the file URI percent-encoded from
// UTF-8 (letters, digits and -._~/ kept), then "#tema=" `tema` "&piel=" `piel`.
std::string direccion(const std::string& ruta_absoluta, const std::string& tema, const std::string& piel);

// The view URL of the page file at `ruta` (made absolute, links resolved; the
// file need not exist) with the stored theme preference and the current skin.
std::string url_de(const std::string& ruta);

// The launcher page's view URL.
std::string url_lanzador();

}  // namespace app
