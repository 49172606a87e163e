// What pages cannot do by themselves: open links, folders and workbooks in the
// desktop, and put text on the clipboard. None of these changes the program's
// data.
//
//   abrir_url(url)               {ok} or {ok:false, error:"Enlace no permitido."}; only links
//                                beginning exactly with http://, https:// or mailto: are handed on
//   copiar(texto)                {ok} or {ok:false, error}; the text stays on the clipboard
//   abrir_carpeta_plantillas()   {ok} or {ok:false, error}; the templates folder, created if missing
//   abrir_respaldos()            {ok} or {ok:false, error}; <home>/Respaldos, created if missing
//   abrir_libro(pid)             {ok} or {ok:false, error}; an unknown id gives 'id' as the error
//   enlace_externo(url)          a web or mail link: begins exactly with http://, https:// or mailto:
//   abrir_carpeta()              {ok:true, ruta}: the output folder, or failing that the same
//                                folder handed to the web browser as a file address
#pragma once
#include <string>

#include "comun/json.h"

namespace app {

bool enlace_externo(const std::string& url);
json abrir_url(const json& url);
json copiar(const json& texto);
json abrir_carpeta_plantillas();
json abrir_respaldos();
json abrir_libro(const json& pid);

// Throws when the output folder cannot be created.
json abrir_carpeta();

}  // namespace app
