// The rules that keep the window on the program's own pages: which addresses
// it may show, and which links go to the desktop instead.
//
//   ruta_de_uri(uri)                 the local path a file: URI names, or "" when it is none
//                                    (ruta_de_uri_posix, ruta_windows_de_uri: each system's)
//   dentro_de(ruta, carpeta)         `ruta` lies inside `carpeta` (both absolute)
//   resuelta(ruta)                   the path with its links resolved (the file need not exist)
//   pagina_permitida(uri, carpetas, vistas)  a file: page inside one of the folders, or one
//                                    of the views (resolved paths), links resolved
//   al_escritorio(uri, seguido, gesto)  a refused move that the desktop opens instead
//   POLITICA_DE_CONTENIDO            what keeps every page off the network
//   poner_politica(v, carpetas, vistas)  these rules in a window's settings, for any front end
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace app {

// Path of a "file:///…" URI, percent-decoded, without its query and fragment;
// "" for any other scheme or host, or an encoded NUL. On Windows the path is
// ruta_windows_de_uri's.
std::string ruta_de_uri(const std::string& uri);

// The same on Linux: "file:///home/a%C3%B1o/a.html" -> "/home/año/a.html".
std::string ruta_de_uri_posix(const std::string& uri);

// The Windows path of a file URI: "file:///C:/Caja%20Chica/a.html" ->
// "C:/Caja Chica/a.html", "file://srv/share/a.html" -> "\\srv/share/a.html";
// "" for a URI that names no drive or share.
std::string ruta_windows_de_uri(const std::string& uri);

// True when the absolute path `ruta`, made lexically normal, is `carpeta` or
// lies below it (whole components compared).
bool dentro_de(const std::string& ruta, const std::string& carpeta);

// `ruta` made lexically normal with every link in it resolved, as far as the
// path exists; the rest is kept as written.
std::string resuelta(const std::string& ruta);

// True when `uri` is a file: URI whose file, links resolved, lies inside one of
// `carpetas` (their links resolved too) or is one of `vistas`, files given with
// their links already resolved (a template folder may be a link to elsewhere).
bool pagina_permitida(const std::string& uri, const std::vector<std::string>& carpetas,
                      const std::vector<std::string>& vistas = {});

// A move the window refuses goes to the desktop only when it is a web or mail
// link that the user followed (`seguido`: a clicked link or a new window) with
// a gesture of their own: a page's script cannot send the user anywhere.
bool al_escritorio(const std::string& uri, bool seguido, bool gesto);

// The Content-Security-Policy every page of the window gets, as if sent with
// it: the page's own file: files, inline scripts and styles, data: and blob:
// keep working; nothing loads from any other scheme (http, https, ws, wss...).
extern const char* const POLITICA_DE_CONTENIDO;

// Puts these rules into a window's settings: it may show the files inside
// `carpetas` and the views that `vistas` names at each move (pagina_permitida),
// a refused move goes to the desktop as al_escritorio says, and every page
// gets POLITICA_DE_CONTENIDO.
void poner_politica(plataforma::Ventana& v, std::vector<std::string> carpetas,
                    std::function<std::vector<std::string>()> vistas = nullptr);

}  // namespace app
