// Moving the one window between the launcher page and the template views, or
// closing it. A move only posts the new address to the window and returns at
// once; the reply goes back to the page that called, which is being replaced.
//
//   abrir(pid)                    {ok, abiertas} or {ok:false, error}: loads the template,
//                                 gives it a tab and shows its view
//   cerrar_pestana(pid, actual)   the open tabs' {ok, abiertas, vecina} plus navego; when the
//                                 shown tab (`actual`) closes, the window moves to the
//                                 neighbour's view, or to the launcher when none remains
//   volver()                      {ok:true}; shows the launcher page
//   cerrar()                      {ok:true}; closes the window, which ends the program
//
// Each holds the registry lock for its whole run.
#pragma once
#include "comun/json.h"

namespace app {

// Fails (throws) when loading the template's state fails; nothing changes then.
json abrir(const json& pid);

// Fails when loading the neighbour's state fails; the tab has closed by then
// and the window stays. `actual` counts as not given when absent, null, false,
// zero, the empty text, or an empty list or object.
json cerrar_pestana(const json& pid, const json& actual = nullptr);

json volver();
json cerrar();

}  // namespace app
