// How far a page's call reaches: each template's view uses only its own
// template's data, only the program's own pages install or open the program's
// folders, and navigation, the theme and the desk services stay open to every
// page. Every front end applies this rule to the calls its pages make; the
// headless driver and the self-test are the program itself and skip it.
//
//   Llamador                   who made a call: one of the program's own pages, or the
//                              view of the templates whose folder holds the page
//   permitida(quien, llamada)  whether `quien` may make the call [op, arg...] (pure)
//   NEGADA                     the failure text of a refused call
#pragma once
#include <string>
#include <vector>

#include "comun/json.h"

namespace app {

// The document that made a call, as the front end knows it. A document that is
// neither (one that is no longer shown, or lies outside every template's
// folder) is the empty Llamador: it reaches only what every page may use.
struct Llamador {
  bool propio = false;                  // a page of web/ in the resource folder
  std::vector<std::string> plantillas;  // the ids of the templates whose folder holds it
};

// The text a refused call fails with.
inline const char* const NEGADA = "Esta vista solo puede usar los datos de su plantilla.";

// Whether `quien` may make `llamada`, a JSON array of the operation's name and
// its arguments:
//   - estado, guardar_config, fila_guardar, fila_borrar, guardar_ahora,
//     reiniciar, abrir_libro, exportar_csv, and traer_tasa given an id: only
//     when the text form of the first argument is one of quien.plantillas;
//   - instalar_elegir, instalar_soltado, abrir_carpeta_plantillas and
//     abrir_respaldos: only when quien.propio;
//   - every other operation (navigation, the theme, hoy, plantillas, copiar,
//     abrir_carpeta, abrir_url, traer_tasa without an id), and names that are
//     no operation or calls that are no call (the bridge fails them itself):
//     anyone.
// traer_tasa has no id when its argument is absent, null or the empty text,
// the cases in which it stores the rate in no template.
bool permitida(const Llamador& quien, const json& llamada);

}  // namespace app
