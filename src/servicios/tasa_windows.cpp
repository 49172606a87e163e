// The rate's HTTPS request on Windows: WinHTTP, which verifies the server's
// certificate against the system's store and its name against the address.
// The certificates of CUADRIX_TASA_CA are trusted besides the system's: then
// WinHTTP is told to let an unknown root through (the name and dates are still
// checked by it), and the chain is checked here instead, once the handshake is
// done and before the request is sent, against the system's roots and the
// file's certificates (a root the file holds, or a chain the system trusts).
// A server that fails it is refused and nothing it answers is read. Closing
// the request at that point cancels it on Windows; wine sends the request all
// the same, which gives such a server only the service's public path.
#include "servicios/tasa_https.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comun/windows/ancho.h"

namespace app {

namespace {

const DWORD ESPERA_MS = 12000;
const DWORD REDIRECCIONES = 5;

struct CerrarInternet {
  void operator()(void* h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, CerrarInternet>;

struct CerrarAlmacen {
  void operator()(HCERTSTORE h) const { CertCloseStore(h, 0); }
};
using Almacen = std::unique_ptr<void, CerrarAlmacen>;

// "(error 12029)": the system's code, for whoever reads the message further.
std::string codigo(DWORD e) { return " (error " + std::to_string(e) + ")"; }

// The kind and message of a failed WinHTTP call.
FalloTasa fallo_de(DWORD e, const std::string& servidor) {
  switch (e) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return {"DNS", "no se encontró el servidor " + servidor + codigo(e)};
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // wine's WinHTTP passes the socket's own error on
      return {"Tiempo", "el servidor " + servidor + " no contestó en 12 segundos" + codigo(e)};
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return {"TLS", "no se pudo establecer una conexión segura y verificada con " + servidor + codigo(e)};
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return {"HTTP", "el servidor " + servidor + " redirigió fuera de https o demasiadas veces" + codigo(e)};
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return {"Direccion", "la dirección del servicio no es válida" + codigo(e)};
    default:
      return {"Conexion", "no se pudo conectar con " + servidor + codigo(e)};
  }
}

// The certificates of a PEM text, in a store of this process only. Throws
// "Configuracion" when the text holds none or one that cannot be read.
Almacen almacen_de_pem(const std::string& pem) {
  Almacen almacen(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!almacen) throw FalloTasa{"Configuracion", "no se pudo preparar el almacén de certificados" + codigo(GetLastError())};
  const std::string inicio = "-----BEGIN CERTIFICATE-----", fin = "-----END CERTIFICATE-----";
  int cuantos = 0;
  for (size_t i = pem.find(inicio); i != std::string::npos; i = pem.find(inicio, i + 1)) {
    size_t f = pem.find(fin, i);
    if (f == std::string::npos) break;
    f += fin.size();
    DWORD tam = 0;
    if (!CryptStringToBinaryA(pem.data() + i, static_cast<DWORD>(f - i), CRYPT_STRING_BASE64HEADER, nullptr, &tam,
                              nullptr, nullptr))
      throw FalloTasa{"Configuracion", "un certificado del archivo de CUADRIX_TASA_CA no se puede leer"};
    std::vector<BYTE> der(tam);
    if (!CryptStringToBinaryA(pem.data() + i, static_cast<DWORD>(f - i), CRYPT_STRING_BASE64HEADER, der.data(), &tam,
                              nullptr, nullptr) ||
        !CertAddEncodedCertificateToStore(almacen.get(), X509_ASN_ENCODING, der.data(), tam,
                                          CERT_STORE_ADD_ALWAYS, nullptr))
      throw FalloTasa{"Configuracion", "un certificado del archivo de CUADRIX_TASA_CA no se puede leer"};
    ++cuantos;
  }
  if (cuantos == 0) throw FalloTasa{"Configuracion", "el archivo de CUADRIX_TASA_CA no tiene certificados"};
  return almacen;
}

// Whether the server's certificate `cert` leads to a root that the system
// trusts or that `extra` holds. Name and dates were checked by WinHTTP.
bool cadena_confiable(PCCERT_CONTEXT cert, HCERTSTORE extra) {
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT cadena = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, extra, &para, 0, nullptr, &cadena) || !cadena) return false;
  bool ok = false;
  const DWORD estado = cadena->TrustStatus.dwErrorStatus;
  if (estado == CERT_TRUST_NO_ERROR) {
    ok = true;  // the system's roots
  } else if (estado == CERT_TRUST_IS_UNTRUSTED_ROOT && cadena->cChain > 0) {
    // Only the root is unknown to the system: trusted when the file holds it.
    const CERT_SIMPLE_CHAIN* simple = cadena->rgpChain[0];
    PCCERT_CONTEXT raiz = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT igual = CertFindCertificateInStore(extra, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, raiz, nullptr);
    if (igual) {
      ok = true;
      CertFreeCertificateContext(igual);
    }
  }
  CertFreeCertificateChain(cadena);
  return ok;
}

// What the status callback checks before the request leaves: with the extra
// certificates, the server's chain; a server that fails it gets nothing.
struct Verificacion {
  HCERTSTORE extra = nullptr;
  bool hecha = false, confiable = false;
};

void CALLBACK al_enviar(HINTERNET pedido, DWORD_PTR contexto, DWORD estado, LPVOID, DWORD) {
  auto* v = reinterpret_cast<Verificacion*>(contexto);
  if (estado != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !v || !v->extra) return;
  PCCERT_CONTEXT cert = nullptr;
  DWORD tam = sizeof cert;
  v->hecha = true;
  v->confiable = WinHttpQueryOption(pedido, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &tam) && cert &&
                 cadena_confiable(cert, v->extra);
  if (cert) CertFreeCertificateContext(cert);
  // Closing the request here cancels it before a byte of it is sent.
  if (!v->confiable) WinHttpCloseHandle(pedido);
}

// The status code of a received reply; 0 when it cannot be read.
DWORD estado_http(HINTERNET pedido) {
  DWORD estado = 0, tam = sizeof estado;
  if (!WinHttpQueryHeaders(pedido, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &estado, &tam, WINHTTP_NO_HEADER_INDEX))
    return 0;
  return estado;
}

}  // namespace

std::string pedir_https(const std::string& url) {
  std::wstring ancha = comun::ancho(url);
  URL_COMPONENTS partes{};
  partes.dwStructSize = sizeof partes;
  partes.dwHostNameLength = static_cast<DWORD>(-1);
  partes.dwUrlPathLength = static_cast<DWORD>(-1);
  partes.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(ancha.c_str(), 0, 0, &partes) || partes.nScheme != INTERNET_SCHEME_HTTPS)
    throw FalloTasa{"Direccion", "la dirección " + url + " no es una dirección https válida"};
  std::wstring servidor(partes.lpszHostName, partes.dwHostNameLength);
  std::wstring ruta(partes.lpszUrlPath, partes.dwUrlPathLength);
  ruta += std::wstring(partes.lpszExtraInfo, partes.dwExtraInfoLength);
  if (ruta.empty()) ruta = L"/";
  const std::string nombre = comun::estrecho(servidor);

  std::string pem = certificados_extra();
  Almacen extra;
  if (!pem.empty()) extra = almacen_de_pem(pem);

  // The system's proxy settings, as the user's browser has them.
  Internet sesion(WinHttpOpen(L"Cuadrix/2.0", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  if (!sesion)
    sesion.reset(WinHttpOpen(L"Cuadrix/2.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!sesion) throw FalloTasa{"Conexion", "no se pudo iniciar el cliente HTTPS" + codigo(GetLastError())};
  // 12 seconds to find the server, to connect (TLS handshake included), and
  // for each wait for data.
  WinHttpSetTimeouts(sesion.get(), ESPERA_MS, ESPERA_MS, ESPERA_MS, ESPERA_MS);
  DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
  protocolos |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
  if (!WinHttpSetOption(sesion.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos)) {
    protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;  // a system without TLS 1.3
    WinHttpSetOption(sesion.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos);
  }

  Internet conexion(WinHttpConnect(sesion.get(), servidor.c_str(), partes.nPort, 0));
  if (!conexion) throw fallo_de(GetLastError(), nombre);
  // Not owned: the status callback may close it to refuse the server.
  HINTERNET pedido = WinHttpOpenRequest(conexion.get(), L"GET", ruta.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!pedido) throw fallo_de(GetLastError(), nombre);
  Verificacion verificacion{extra.get()};
  bool cerrado = false;
  auto cerrar = [&] {
    if (!cerrado && !(verificacion.hecha && !verificacion.confiable)) WinHttpCloseHandle(pedido);
    cerrado = true;
  };
  try {
    // Redirects stay on https (WinHTTP's default policy), at most 5.
    DWORD maximo = REDIRECCIONES;
    WinHttpSetOption(pedido, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maximo, sizeof maximo);
    // The wait for the reply's headers has a time-out of its own (90 s by default).
    DWORD espera = ESPERA_MS;
    WinHttpSetOption(pedido, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera, sizeof espera);
    if (extra) {
      DWORD banderas = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      if (!WinHttpSetOption(pedido, WINHTTP_OPTION_SECURITY_FLAGS, &banderas, sizeof banderas))
        throw fallo_de(GetLastError(), nombre);
      WinHttpSetStatusCallback(pedido, al_enviar, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
    }
    BOOL enviado = WinHttpSendRequest(pedido, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                      reinterpret_cast<DWORD_PTR>(&verificacion));
    const DWORD error_envio = enviado ? 0 : GetLastError();
    if (extra && verificacion.hecha && !verificacion.confiable)
      throw FalloTasa{"TLS", "el certificado de " + nombre + " no es de una autoridad de confianza"};
    if (extra && !verificacion.hecha && enviado)
      throw FalloTasa{"TLS", "no se pudo verificar el certificado de " + nombre};
    if (!enviado || !WinHttpReceiveResponse(pedido, nullptr))
      throw fallo_de(enviado ? GetLastError() : error_envio, nombre);
    DWORD estado = estado_http(pedido);
    if (estado < 200 || estado >= 300)
      throw FalloTasa{estado ? "HTTP " + std::to_string(estado) : "HTTP",
                      "el servidor " + nombre + " contestó con el estado " + std::to_string(estado)};
    std::string cuerpo;
    for (;;) {
      char bufer[16384];
      DWORD leidos = 0;
      if (!WinHttpReadData(pedido, bufer, sizeof bufer, &leidos)) throw fallo_de(GetLastError(), nombre);
      if (leidos == 0) break;
      cuerpo.append(bufer, leidos);
    }
    cerrar();
    return cuerpo;
  } catch (...) {
    cerrar();
    throw;
  }
}

}  // namespace app
