// The window's side of the page bridge: who made each call, the reach rule of
// alcance.h, and the user's word before a page sends anything to a web or mail
// address. The window gives every call the address of the document that made
// it, or "" when that document is no longer the one shown.
//
//   llamador_de(documento)              who the page at that file: address is
//   atender_pagina(llamada, documento)  the call as API::atender answers it, or refused
//   seguir_enlace(uri, documento)       a web or mail link a page followed: asks, then opens
//   a_la_vista(url)                     an address as the question shows it
#pragma once
#include <string>

#include "puente/alcance.h"
#include "comun/json.h"

namespace app {

// The program's own page when the file (links resolved) lies in web/ of the
// resource folder; the view of the template whose folder (links resolved)
// holds it, the innermost when folders nest. "" or any address that is no
// file: page of either is nobody. Takes the registry lock for a moment. The
// last answer is kept while the document, the catalogue's folders and the
// views of the last scan stay the same: links are resolved once per scan.
Llamador llamador_de(const std::string& documento);

// Runs `llamada` ([op, arg...]) for the document `documento` and answers
// {"r": reply} or {"x": failure}: a call the rule refuses fails with NEGADA and
// changes nothing. abrir_url from anything but the program's own pages asks
// the user first (seguir_enlace's question); "No" answers {ok: false,
// cancelado: true}. Never on the window's main thread when abrir_url can come.
json atender_pagina(const json& llamada, const std::string& documento);

// A web or mail link followed (a click, a new window) in the document
// `documento`: the program's own pages open it at once; any other page only
// after the user said yes. One question at a time: a link that comes while one
// is asked is dropped. Never on the main thread. True when the desktop got it.
bool seguir_enlace(const std::string& uri, const std::string& documento);

// `url` as the user reads it in the question: control characters, blanks and
// the invisible marks that reorder or hide text written as %XX, and past 400
// bytes cut with the count of characters left out.
std::string a_la_vista(const std::string& url);

}  // namespace app
