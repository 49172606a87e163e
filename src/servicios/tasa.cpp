#include "servicios/tasa.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "servicios/numeros.h"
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
const long ESPERA_SEGUNDOS = 12;

// A failure of the fetch: the short name of its kind and its own message; the
// reply shows them as "<tipo>: <msg>".
struct Fallo {
  std::string tipo, msg;
};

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

size_t recibir(char* datos, size_t tam, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(datos, tam * n);
  return tam * n;
}

std::string tipo_de_fallo(CURLcode rc, CURL* c) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "DNS";
    case CURLE_OPERATION_TIMEDOUT:
      return "Tiempo";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return "TLS";
    case CURLE_HTTP_RETURNED_ERROR: {
      long estado = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
      return "HTTP " + std::to_string(estado);
    }
    case CURLE_TOO_MANY_REDIRECTS:
      return "HTTP";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "Direccion";
    default:
      return "Conexion";
  }
}

// The CA certificates to trust: the system's bundle plus the extra bundle named
// by CUADRIX_TASA_CA. Without that variable curl's own settings stand.
void confiar_en_extra(CURL* c) {
  std::string extra_ruta = variable("CUADRIX_TASA_CA");
  if (extra_ruta.empty()) return;
  std::string extra;
  if (!comun::leer_archivo(extra_ruta, extra))
    throw Fallo{"Configuracion", "no se pudo leer el archivo de certificados " + extra_ruta +
                                     " (CUADRIX_TASA_CA)"};
  std::string todo;
  char* sistema = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CAINFO, &sistema) == CURLE_OK && sistema) {
    comun::leer_archivo(sistema, todo);
    todo += "\n";
  }
  todo += extra;
  curl_blob blob{todo.data(), todo.size(), CURL_BLOB_COPY};
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
}

// GET of the service's address; the body of a successful reply.
std::string pedir(const std::string& url) {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) throw Fallo{"Conexion", "no se pudo iniciar el cliente HTTPS"};
  std::string cuerpo;
  char error[CURL_ERROR_SIZE] = "";
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Cuadrix/2.0");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // 12 seconds to connect (TLS handshake included), and 12 seconds for each
  // wait for data: a transfer that receives nothing for that long ends.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ESPERA_SEGUNDOS);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, ESPERA_SEGUNDOS);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, recibir);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &cuerpo);
  confiar_en_extra(h);
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK)
    throw Fallo{tipo_de_fallo(rc, h), error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))};
  return cuerpo;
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

json traer_tasa(const json& pid) {
  try {
    // The request runs without the registry lock, so that a slow service does
    // not hold up the other operations.
    std::string cuerpo = pedir(direccion_base() + RUTA_SERVICIO);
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
