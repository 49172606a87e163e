/*
 * Answers calls read line by line from a stream through one API object that lives for the whole
 * run, so state it holds carries over between calls.
 */
#include "puente/puente.h"

#include <string>

#include "puente/api.h"
#include "plataforma/plataforma.h"
#include "comun/json_estricto.h"
#include "comun/json_salida.h"
#include "comun/texto.h"

namespace app {

int puente(std::istream& entrada, std::FILE* salida) {
  API api;
  std::string linea;
  while (std::getline(entrada, linea)) {
    if (comun::recortar(linea).empty()) continue;
    json r;
    json llamada;
    bool leida = false;
    try {
      llamada = comun::analizar_json(linea);
      leida = true;
    } catch (const std::exception& e) {
      r = {{"x", std::string("Línea que no es JSON: ") + e.what()}};
    }
    if (leida) {
      // Drops an address left from before, so that "url" reports only a move made by this call.
      plataforma::tomar_movimiento();
      r = api.atender(llamada);
      std::string url = plataforma::tomar_movimiento();
      if (!url.empty()) r["url"] = url;
    }
    comun::escribir_json(r, salida);
    std::fputc('\n', salida);
    std::fflush(salida);
    // Tested after the flush, so the call that asked to close still gets its reply.
    if (plataforma::cierre_pedido()) break;
  }
  return 0;
}

}  // namespace app
