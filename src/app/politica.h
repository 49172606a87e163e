// The rules that keep the window on the program's own pages: which addresses
// it may show, and which links go to the desktop instead.
//
//   enlace_externo(url)              a web or mail link: begins exactly with http://, https:// or mailto:
//   ruta_de_uri(uri)                 the local path a file: URI names, or "" when it is none
//   dentro_de(ruta, carpeta)         `ruta` lies inside `carpeta` (both absolute)
//   pagina_permitida(uri, carpetas)  a file: page inside one of the folders, links resolved
#pragma once
#include <string>
#include <vector>

namespace app {

bool enlace_externo(const std::string& url);

// Path of a "file:///…" URI, percent-decoded, without its query and fragment;
// "" for any other scheme or host, or an encoded NUL.
std::string ruta_de_uri(const std::string& uri);

// True when the absolute path `ruta`, made lexically normal, is `carpeta` or
// lies below it (whole components compared).
bool dentro_de(const std::string& ruta, const std::string& carpeta);

// True when `uri` is a file: URI whose file, links resolved, lies inside one of
// `carpetas` (their links resolved too).
bool pagina_permitida(const std::string& uri, const std::vector<std::string>& carpetas);

}  // namespace app
