/*
 * Fetches one https address with libcurl and returns the reply's body, or throws FalloTasa. Each
 * call sets up its own handle, adds the extra certificates before the transfer starts, and
 * collects the body through a write callback. A curl error code is then turned into the short kind
 * that callers show before the message.
 */
#include "servicios/tasa_https.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "comun/json_estricto.h"

namespace app {

namespace {

// A long because curl_easy_setopt is variadic and reads these options as long; an int could be
// misread.
const long ESPERA_SEGUNDOS = 12;

// curl may deliver the body in several pieces, so each is appended. Returning any count other than
// the bytes received would abort the transfer.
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
    // FAILONERROR leads here for statuses of 400 and above; the handle must still be open to read
    // the number, so 503 gives "HTTP 503".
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
  std::string extra = certificados_extra();
  if (extra.empty()) return;
  std::string todo;
  char* sistema = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CAINFO, &sistema) == CURLE_OK && sistema) {
    comun::leer_archivo(sistema, todo);
    // Keeps the last line of the system's bundle from running into the first line of the extra
    // one.
    todo += "\n";
  }
  todo += extra;
  curl_blob blob{todo.data(), todo.size(), CURL_BLOB_COPY};
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace

std::string pedir_https(const std::string& url) {
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) throw FalloTasa{"Conexion", "no se pudo iniciar el cliente HTTPS"};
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
  // The buffer starts empty, so if curl leaves no detail there, its general text for the code is
  // used.
  if (rc != CURLE_OK)
    throw FalloTasa{tipo_de_fallo(rc, h), error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))};
  return cuerpo;
}

}  // namespace app
