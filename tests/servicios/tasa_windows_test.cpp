// The rate's request through WinHTTP (Windows only; under wine here), against
// the HTTPS server that CTest starts before this binary (servidor_tasa.h):
// the body of a good reply, an HTTP error, the certificate's checks with and
// without CUADRIX_TASA_CA, and the 12-second wait.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "servicios/tasa.h"
#include "servicios/tasa_https.h"
#include "servidor_tasa.h"

namespace {

void poner(const char* variable, const std::string& valor) {
  _putenv_s(variable, valor.c_str());  // an empty value removes the variable
}

class TasaWindows : public ::testing::Test {
 protected:
  prueba::ServidorTasa servidor;  // answers {"promedio": 36.5} and trusts its certificate
  const std::string& puerto = servidor.puerto;
  void SetUp() override { ASSERT_EQ(servidor.error, ""); }
  std::string carpeta() { return servidor.carpeta; }
  std::string url(const std::string& servidor = "localhost") {
    return "https://" + servidor + ":" + puerto + "/v1/dolares/oficial";
  }
  // "<tipo>: <msg>" of a failed request; "" when it succeeded.
  std::string fallo(const std::string& u) {
    try {
      app::pedir_https(u);
      return "";
    } catch (const app::FalloTasa& f) {
      return f.tipo + ": " + f.msg;
    }
  }
};

TEST_F(TasaWindows, UnaRespuestaBuenaDaSuCuerpoYElPedidoLlevaRutaYAgente) {
  EXPECT_EQ(app::pedir_https(url()), "{\"promedio\": 36.5}");
  EXPECT_EQ(servidor.pedidos(), "/v1/dolares/oficial\tCuadrix/2.0\n");
}

TEST_F(TasaWindows, CadaFalloTieneSuTipo) {
  servidor.responder("503", "{\"promedio\": 36.5}");
  EXPECT_EQ(fallo(url()).rfind("HTTP 503: ", 0), 0u) << fallo(url());
  EXPECT_EQ(fallo("https://no-existe.invalid/x").rfind("DNS: ", 0), 0u);
  EXPECT_EQ(fallo("http://localhost:" + puerto + "/x").rfind("Direccion: ", 0), 0u);
}

TEST_F(TasaWindows, ElCertificadoSeVerificaSiempre) {
  // The certificate names "localhost" only.
  std::string f = fallo(url("127.0.0.1"));
  EXPECT_EQ(f.rfind("TLS: ", 0), 0u) << f;
  // Without the extra CA, or with another one, the server is not trusted.
  poner("CUADRIX_TASA_CA", "");
  f = fallo(url());
  EXPECT_EQ(f.rfind("TLS: ", 0), 0u) << f;
  poner("CUADRIX_TASA_CA", carpeta() + "/otro.pem");
  f = fallo(url());
  EXPECT_EQ(f.rfind("TLS: ", 0), 0u) << f;
  // A file of certificates that cannot be read is the settings' fault.
  poner("CUADRIX_TASA_CA", carpeta() + "/no-existe.pem");
  f = fallo(url());
  EXPECT_EQ(f.rfind("Configuracion: ", 0), 0u) << f;
}

TEST_F(TasaWindows, LaRespuestaCompletaPasaPorElMismoCliente) {
  poner("CUADRIX_TASA_URL", "https://localhost:" + puerto + "/");
  json r = app::traer_tasa(nullptr);
  poner("CUADRIX_TASA_URL", "");
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["tasa"], 36.5) << r.dump();
}

TEST_F(TasaWindows, UnServicioQueNoContestaSeDejaALosDoceSegundos) {
  servidor.responder("dormir 40", "{\"promedio\": 36.5}");
  auto inicio = std::chrono::steady_clock::now();
  std::string f = fallo(url());
  auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  EXPECT_EQ(f.rfind("Tiempo: ", 0), 0u) << f;
  EXPECT_GE(segundos, 11.5);
  EXPECT_LT(segundos, 30);
}

}  // namespace
