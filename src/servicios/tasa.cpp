#include "servicios/tasa.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "servicios/numeros.h"
#include "servicios/tasa_https.h"
#include "comun/fallo.h"
#include "comun/fechas.h"
#include "comun/json_estricto.h"
#include "comun/texto.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

namespace app {

namespace {

const char* const RUTA_SERVICIO = "/v1/dolares/oficial";
const char* const BASE_POR_DEFECTO = "https://ve.dolarapi.com";

using Fallo = FalloTasa;

std::string variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? std::string(v) : std::string();
}

// The service's base address, without trailing slashes; only https is used.
std::string direccion_base() {
  std::string base = variable("CUADRIX_TASA_URL");
  if (base.empty()) base = BASE_POR_DEFECTO;
  if (comun::minusculas(base.substr(0, 8)) != "https://")
    throw Fallo{"Configuracion", "la dirección del servicio de la tasa (CUADRIX_TASA_URL) debe empezar por "
                                 "https://, y es " + base};
  while (base.size() > 8 && base.back() == '/') base.pop_back();
  return base;
}

// `promedio` as a number: a JSON number, or a text read with a decimal point.
// Missing, null, true/false, lists, objects and empty text are no rate (0).
double tasa_de(const json* v) {
  if (!v || !(v->is_number() || v->is_string())) return 0;
  if (auto d = _numero(v)) return *d;
  throw Fallo{"Tasa", "el valor de promedio (" + comun::texto(*v) + ") no es un número"};
}

// The first `n` characters (not bytes) of a UTF-8 text.
std::string primeros(const std::string& s, size_t n) {
  size_t i = 0, vistos = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (vistos == n) break;
      ++vistos;
    }
  }
  return s.substr(0, i);
}

// The date of the rate: the first 10 characters of `fechaActualizacion`, or
// today when it is missing, null or empty.
std::string fecha_de(const json* v) {
  if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()))
    return comun::hoy();
  return primeros(comun::texto(*v), 10);
}

}  // namespace

std::string certificados_extra() {
  std::string ruta = variable("CUADRIX_TASA_CA");
  if (ruta.empty()) return "";
  std::string pem;
  if (!comun::leer_archivo(ruta, pem))
    throw Fallo{"Configuracion", "no se pudo leer el archivo de certificados " + ruta + " (CUADRIX_TASA_CA)"};
  return pem;
}

json traer_tasa(const json& pid) {
  try {
    // The request runs without the registry lock, so that a slow service does
    // not hold up the other operations.
    std::string cuerpo = pedir_https(direccion_base() + RUTA_SERVICIO);
    if (!comun::utf8_valido(cuerpo)) throw Fallo{"UTF-8", "la respuesta del servicio no es texto UTF-8 válido"};
    std::string error;
    auto datos = comun::json_de_texto(cuerpo, error);
    if (!datos) throw Fallo{"JSON", error};
    if (!datos->is_object()) throw Fallo{"JSON", "la respuesta del servicio no es un objeto JSON"};

    double tasa = tasa_de(comun::miembro(*datos, "promedio"));
    if (!(tasa > 0) || !std::isfinite(tasa))
      return json{{"ok", false}, {"error", "La fuente no devolvio una tasa valida."}};
    std::string fecha = fecha_de(comun::miembro(*datos, "fechaActualizacion"));

    std::string id = pid.is_null() ? std::string() : pid.is_string() ? pid.get<std::string>() : comun::texto(pid);
    if (!id.empty()) {
      registro::Candado candado(registro::cerrojo());
      try {
        registro::guardar_config(id, "tasa_bcv", _fijo(tasa, 4));
        registro::guardar_config(id, "tasa_fecha", fecha);
      } catch (const std::exception& e) {
        throw Fallo{"Plantilla", comun::mensaje_de(e)};
      }
    }
    return json{{"ok", true}, {"tasa", tasa}, {"fecha", fecha}};
  } catch (const Fallo& f) {
    return json{{"ok", false}, {"error", f.tipo + ": " + f.msg}};
  } catch (const std::exception& e) {
    return json{{"ok", false}, {"error", std::string("Error: ") + e.what()}};
  }
}

}  // namespace app
