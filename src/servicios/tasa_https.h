// The rate's one HTTPS request, behind a function that each system answers
// with its own client: curl on Linux (tasa_https.cpp), WinHTTP with the
// system's certificate store on Windows (tasa_windows.cpp).
//
//   pedir_https(url)   the body of a successful GET; throws FalloTasa
//
// Both behave alike: https only (redirects too, at most 5), the peer's
// certificate and name verified, "Cuadrix/2.0" as User-Agent, 12 seconds to
// connect and 12 seconds for each wait for data, and an HTTP error status is
// a failure. CUADRIX_TASA_CA names a PEM file of certificates trusted besides
// the system's.
#pragma once
#include <string>

namespace app {

// A failure of the fetch: the short name of its kind ("DNS", "Tiempo", "TLS",
// "HTTP 503", "Direccion", "Configuracion", "Conexion") and its own message;
// the reply shows them as "<tipo>: <msg>".
struct FalloTasa {
  std::string tipo, msg;
};

// GET of `url` (an https address): the body of a reply with a 2xx status.
std::string pedir_https(const std::string& url);

// The PEM file named by CUADRIX_TASA_CA ("" when the variable is not set), read
// whole; throws FalloTasa "Configuracion" when it cannot be read.
std::string certificados_extra();

}  // namespace app
