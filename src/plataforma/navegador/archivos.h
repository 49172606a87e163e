// Which files of a served folder the browser may have, and how they go out:
// the read-only rules of the local server's origins.
//
//   ruta_servible(carpeta, ruta)   the file a request path names, links resolved, when it
//                                  may be served; "" otherwise
//   tipo_de(ruta)                  the Content-Type of a servable file's name; "" for none
//   es_pagina(ruta)                an HTML page (gets the injected style and scripts)
//   inyectar(html, estilo, guiones)  the page with the style sheet and scripts first
//   decodificar_ruta(s)            a percent-encoded path decoded; nullopt when malformed
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace navegador {

// The absolute path, links resolved, of the file that the request path `ruta`
// (decoded, starting with "/") names inside `carpeta` (absolute, links
// resolved), or "" when it may not be served: a part that is empty, ".", "..",
// hidden (leading dot: lock files too) or holds "\" ":" or NUL; a target that
// is missing, no regular file, outside `carpeta` once links are resolved, or
// hidden there; a name (asked or resolved) whose type tipo_de does not know
// (workbooks, temporaries, conflict copies and unknown types among them).
std::string ruta_servible(const std::string& carpeta, const std::string& ruta);

// "text/html; charset=utf-8" and the like for the extensions the pages use
// (html htm js mjs css json svg png jpg jpeg gif webp ico woff2 txt, any case);
// "" for every other name.
std::string tipo_de(const std::string& ruta);

// True for .html and .htm names.
bool es_pagina(const std::string& ruta);

// `html` with `estilo` (a <style>) and then each of `guiones` (a <script>
// each, in order) put right after its <!doctype …> (so the page keeps its
// standards mode), or at its start when it has none; a byte-order mark stays
// first. "</script" and "</style" inside them are escaped so that they cannot
// end their element early.
std::string inyectar(const std::string& html, const std::string& estilo,
                     const std::vector<std::string>& guiones);

// `s` with every %XX turned into its byte; nullopt for a % not followed by two
// hex digits. "+" stays "+".
std::optional<std::string> decodificar_ruta(const std::string& s);

}  // namespace navegador
