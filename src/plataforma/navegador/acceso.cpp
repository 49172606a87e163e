/*
 * Turns 32 random bytes into hex text, and judges request headers by comparing lower-cased copies
 * exactly with the accepted forms. The origin check strips its scheme and hands the rest to the
 * host check, so both accept the same names and port. No state is kept between calls.
 */
#include "plataforma/navegador/acceso.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace navegador {

namespace {

std::string minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string recortar(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::string secreto_nuevo() {
  unsigned char b[32];
#ifdef _WIN32
  // The system's preferred generator (no algorithm handle to open).
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, b, sizeof b, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("No se pudo leer la fuente de azar del sistema.");
#else
  size_t leidos = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from `leidos` until the buffer is full.
  while (leidos < sizeof b) {
    ssize_t n = getrandom(b + leidos, sizeof b - leidos, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No se pudo leer la fuente de azar del sistema.");
    }
    leidos += static_cast<size_t>(n);
  }
#endif
  static const char* HEX = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += HEX[c >> 4];
    s += HEX[c & 15];
  }
  return s;
}

bool iguales(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Gathers the differing bits of every pair; volatile keeps the compiler from ending the loop at
  // the first difference.
  volatile unsigned char dif = 0;
  for (size_t i = 0; i < a.size(); ++i) dif = dif | static_cast<unsigned char>(a[i] ^ b[i]);
  return dif == 0;
}

bool host_valido(const std::string& host, int puerto) {
  std::string h = minusculas(host);
  std::string p = ":" + std::to_string(puerto);
  return h == "127.0.0.1" + p || h == "localhost" + p;
}

bool origen_valido(const std::string& origen, int puerto) {
  std::string o = minusculas(origen);
  return o.rfind("http://", 0) == 0 && host_valido(o.substr(7), puerto);
}

std::optional<std::string> galleta(const std::string& cabecera, const std::string& nombre) {
  size_t ini = 0;
  // `<=` lets a header ending in ";" give one last empty piece, which has no "=" and is passed
  // over.
  while (ini <= cabecera.size()) {
    size_t fin = cabecera.find(';', ini);
    std::string par = recortar(cabecera.substr(ini, fin == std::string::npos ? std::string::npos : fin - ini));
    // Only the first "=" splits, so "a=b=c" gives the value "b=c".
    size_t igual = par.find('=');
    if (igual != std::string::npos && recortar(par.substr(0, igual)) == nombre)
      return recortar(par.substr(igual + 1));
    if (fin == std::string::npos) break;
    ini = fin + 1;
  }
  return std::nullopt;
}

bool es_json(const std::string& tipo) {
  return minusculas(recortar(tipo.substr(0, tipo.find(';')))) == "application/json";
}

}  // namespace navegador
