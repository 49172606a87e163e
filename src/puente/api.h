// The page bridge: the one object through which pages reach the program. It
// holds no state; any number of instances behave as one. Its 24 operations take
// and return JSON values; each uses the shared tables under the registry lock,
// one operation at a time, whichever thread calls them. The two that wait on
// something outside (the exchange rate's request, the file dialog) do not hold
// the lock while they wait.
//
// Pages call it as window.cuadrix.api.<operation>(arg, ...), which returns a
// Promise: resolved with the reply, or rejected with an Error whose message
// (and text form) is the failure's text.
//
//   atender([op, arg...])   one call by name: {"r": reply} or {"x": failure text};
//                           too few or too many arguments fail the call
//   operaciones()           the operations' names, in the order declared below
#pragma once
#include <string>
#include <vector>

#include "comun/json.h"

namespace app {

class API {
 public:
  json hoy();                    // today's local date, "YYYY-MM-DD"
  // rescans; {lista, abiertas, carpeta, tema, ubicacion, sin_guardar}: the last
  // lists the unsaved copies an earlier end left (registro/sin_guardar.h)
  json plantillas();
  json tema();                   // {tema}
  json guardar_tema(const json& valor);  // {ok, tema, error}
  json instalar_elegir();        // the open-file dialog, then the installation's reply;
                                 // {ok:false, cancelado:true} when cancelled
  json instalar_soltado(const json& nombre, const json& datos);  // a dropped package
  json abrir(const json& pid);                                    // navegacion.h
  json cerrar_pestana(const json& pid, const json& actual = nullptr);
  json cerrar();
  json volver();
  json abrir_carpeta_plantillas();  // escritorio.h
  json estado(const json& pid);     // registro/datos.h
  json guardar_config(const json& pid, const json& clave, const json& valor);
  json fila_guardar(const json& pid, const json& hoja, const json& fila);
  json fila_borrar(const json& pid, const json& hoja, const json& valor);
  json guardar_ahora(const json& pid);
  json reiniciar(const json& pid);
  json abrir_libro(const json& pid);  // escritorio.h
  json traer_tasa(const json& pid = nullptr);  // tasa.h
  json exportar_csv(const json& pid, const json& hoja);  // exportar.h
  json abrir_carpeta();                                  // escritorio.h
  json abrir_url(const json& url);
  json copiar(const json& texto);
  json abrir_respaldos();  // escritorio.h: the backups folder in the file manager

  // Runs the call `llamada`, a JSON array of the operation's name followed by
  // its arguments. Never throws: a failure comes back as {"x": its text}.
  json atender(const json& llamada);

  static const std::vector<std::string>& operaciones();
};

}  // namespace app
