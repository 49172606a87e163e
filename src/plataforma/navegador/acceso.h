// Who may reach the local server: the per-run secret, and the checks of a
// request's Host, Origin, cookie and body type. Plain functions over texts, so
// that each rule can be tested alone.
//
//   secreto_nuevo()                   256 bits from the system's random source, as 64 hex digits
//   iguales(a, b)                     texts compared in constant time (for secrets)
//   host_valido(host, puerto)         "127.0.0.1:<puerto>" or "localhost:<puerto>"
//   origen_valido(origen, puerto)     "http://127.0.0.1:<puerto>" or "http://localhost:<puerto>"
//   galleta(cabecera, nombre)         a cookie's value in a Cookie header, or nullopt
//   es_json(tipo)                     a Content-Type of application/json (parameters aside)
#pragma once
#include <optional>
#include <string>

namespace navegador {

// A fresh secret: 32 bytes from getrandom() (the kernel's random source; on
// Windows BCryptGenRandom), in lower-case hex. Throws std::runtime_error when
// the source cannot be read.
std::string secreto_nuevo();

// Whether `a` and `b` are the same text. The time it takes depends only on
// their lengths, never on where they first differ.
bool iguales(const std::string& a, const std::string& b);

// Whether a request's Host header names this server: the loopback address or
// "localhost" (any case) with exactly this port. A rebinding name
// ("evil.example:<puerto>"), another port or no port is refused.
bool host_valido(const std::string& host, int puerto);

// Whether an Origin header is this server's own origin (http, loopback or
// localhost, this port).
bool origen_valido(const std::string& origen, int puerto);

// The value of the cookie `nombre` in the Cookie header `cabecera`
// ("a=1; b=2"); nullopt when it is not there.
std::optional<std::string> galleta(const std::string& cabecera, const std::string& nombre);

// Whether a Content-Type header says application/json (any case, parameters
// such as "; charset=utf-8" allowed).
bool es_json(const std::string& tipo);

}  // namespace navegador
