// The tabs opened in this run, in the order they were first opened. Ids whose
// template has left the catalogue stay in ABIERTAS, hidden, and show again at
// their place when a later scan finds them.
//
//   abiertas()            the visible tabs (ids of ABIERTAS in the catalogue)
//   abrir_pestana(pid)    adds pid at the end unless present; the visible tabs
//   cerrar_pestana(pid)   {ok, abiertas, vecina} or {ok:false, error, abiertas, vecina:null}
#pragma once
#include <string>
#include <vector>

#include "comun/json.h"

namespace registro {

extern std::vector<std::string> ABIERTAS;  // guarded by the registry lock

std::vector<std::string> abiertas();
std::vector<std::string> abrir_pestana(const std::string& pid);
json cerrar_pestana(const std::string& pid);

}  // namespace registro
