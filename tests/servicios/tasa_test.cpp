/*
 * Runs app::traer_tasa against a local HTTPS server whose status and body a test can set. A call
 * asks for the rate, checks the reply and, when a template is named, saves rate and date in its
 * config; failures come back as ok false with a message. The tests compare that answer with the
 * server's log of requests and with the registry's state. CUADRIX_TASA_URL and CUADRIX_TASA_CA
 * steer the request and take effect on the next call, so a test can change them between calls.
 */
#include "servicios/tasa.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "comun/fechas.h"
#include "registro/base_prueba.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "servidor_tasa.h"

namespace fs = std::filesystem;

namespace {

// Each config entry gives a key, its starting value and a label. The sample row gives the workbook
// a data row, which the reload in the first test depends on.
const char* MANIFIESTO = R"({
  "hojas": [{"nombre": "Mov", "cols": [{"k": "id", "tipo": "entero"}]}],
  "config": [["tasa_bcv", "1.0000", "Tasa del dia"], ["tasa_fecha", "", "Fecha de la tasa"]],
  "ejemplo": {"hojas": {"Mov": [{"id": 1}]}}
})";

}  // namespace

class Tasa : public ConBase {
 protected:
  std::unique_ptr<prueba::ServidorTasa> servidor;
  std::string puerto;

  void SetUp() override {
    ConBase::SetUp();
    plantilla("caja", MANIFIESTO);
    registro::escanear();

    servidor = std::make_unique<prueba::ServidorTasa>();
    // A fatal failure in SetUp skips the test body, so no test runs against a server that did not
    // start. TearDown still runs.
    ASSERT_EQ(servidor->error, "");
    puerto = servidor->puerto;
  }

  void TearDown() override {
    // The server goes before the base fixture takes down its own part.
    servidor.reset();
    ConBase::TearDown();
  }

  // estado is text because it takes more than a status code: "dormir 40" makes the server hold its
  // reply.
  void responder(const std::string& estado, const std::string& cuerpo) { servidor->responder(estado, cuerpo); }
  // Each request is logged as path, tab and user agent; an empty log means that none arrived.
  std::string pedidos() { return servidor->pedidos(); }
  std::string libro() { return casa / "Plantillas/caja/datos.xlsx"; }
};

// The answer keeps the rate as received, 36.5123456, while the config gets text with four
// decimals, 36.5123. The date is cut to its first ten characters, which drops the time.
TEST_F(Tasa, ConPlantillaGuardaLaTasaConCuatroDecimalesYLaFecha) {
  responder("200", R"({"fuente": "oficial", "promedio": 36.5123456, "fechaActualizacion": "2024-05-10T16:02:00.000Z"})");
  json r = app::traer_tasa("caja");
  EXPECT_EQ(r.dump(), R"({"ok":true,"tasa":36.5123456,"fecha":"2024-05-10"})");
  EXPECT_EQ(pedidos(), "/v1/dolares/oficial\tCuadrix/2.0\n");
  json s = registro::estado("caja");
  EXPECT_EQ(s["config"]["tasa_bcv"], "36.5123");
  EXPECT_EQ(s["config"]["tasa_fecha"], "2024-05-10");
  EXPECT_EQ(s["guardado"]["msg"], "guardado");

  // Both values reached the workbook's Config sheet: a new run reads them back
  // (the workbook holds a data row, so it is read rather than seeded again).
  registro::ESTADOS.clear();
  // With the state still in memory, the next call would prove nothing about the file.
  registro::ULTIMO.clear();
  s = registro::estado("caja");
  EXPECT_EQ(s["config"]["tasa_bcv"], "36.5123");
  EXPECT_EQ(s["config"]["tasa_fecha"], "2024-05-10");
}

// The rate may be a number or numeric text with blanks around it. A missing, null or empty date
// becomes today's. Any other date is taken as text and cut to ten characters without a check of
// its form: 20240510123 gives 2024051012, and the shorter 2024-05-1 stays whole.
TEST_F(Tasa, SinPlantillaContestaYNoGuardaNada) {
  struct Caso {
    const char* cuerpo;
    double tasa;
    std::string fecha;
  } casos[] = {
      {R"({"promedio": "36.5"})", 36.5, comun::hoy()},
      {R"({"promedio": " 40 ", "fechaActualizacion": null})", 40, comun::hoy()},
      {R"({"promedio": 41, "fechaActualizacion": ""})", 41, comun::hoy()},
      {R"({"promedio": 1e2, "fechaActualizacion": 20240510123})", 100, "2024051012"},
      {R"({"promedio": 7.25, "fechaActualizacion": "2024-05-1"})", 7.25, "2024-05-1"},
  };
  for (const json& pid : {json(nullptr), json("")}) {
    for (const Caso& c : casos) {
      responder("200", c.cuerpo);
      json r = app::traer_tasa(pid);
      EXPECT_EQ(r, (json{{"ok", true}, {"tasa", c.tasa}, {"fecha", c.fecha}})) << c.cuerpo << " " << r.dump();
    }
  }
  // Without a template no state is loaded, and so no workbook is created either.
  EXPECT_TRUE(registro::ESTADOS.empty());
  EXPECT_FALSE(fs::exists(libro()));
}

// Missing, null, empty, zero, negative, boolean, list and object values share one fixed message;
// true is not taken as 1. An unreadable text such as 36,5 is a different failure, tested below.
TEST_F(Tasa, TasaQueNoEsPositivaNoSeGuarda) {
  const json antes = registro::estado("caja")["config"];
  for (const char* cuerpo : {R"({})", R"({"promedio": null})", R"({"promedio": 0})", R"({"promedio": -36.5})",
                             R"({"promedio": ""})", R"({"promedio": false})", R"({"promedio": "0.0"})",
                             R"({"promedio": true})", R"({"promedio": [36.5]})", R"({"promedio": {"v": 36.5}})"}) {
    responder("200", cuerpo);
    EXPECT_EQ(app::traer_tasa("caja").dump(), R"({"ok":false,"error":"La fuente no devolvio una tasa valida."})")
        << cuerpo;
  }
  EXPECT_EQ(registro::estado("caja")["config"], antes);
}

// A 503 fails even with a good body, and a valid JSON list fails because an object is expected.
// Arrays nested 400 deep and a leading byte order mark count as JSON failures. The length 21
// covers the 18 bytes of the object, a zero byte and two more; that zero byte is reported as
// UTF-8, as is the byte FF.
TEST_F(Tasa, CadaFalloContestaConSuTipoYSuMensaje) {
  const json antes = registro::estado("caja")["config"];
  struct Caso {
    const char* estado;
    std::string cuerpo;
    const char* tipo;
  } casos[] = {
      {"503", R"({"promedio": 36.5})", "HTTP 503: "},
      {"404", "", "HTTP 404: "},
      {"200", "no es json", "JSON: "},
      {"200", "[36.5]", "JSON: "},
      {"200", R"({"promedio": 36.5, "x": )" + std::string(400, '[') + std::string(400, ']') + "}", "JSON: "},
      {"200", std::string("{\"promedio\": 36.5}\0{}", 21), "UTF-8: "},
      {"200", "\xEF\xBB\xBF{\"promedio\": 36.5}", "JSON: "},
      {"200", "{\"promedio\": \"36\xFF\"}", "UTF-8: "},
      {"200", R"({"promedio": "36,5"})", "Tasa: "},
  };
  for (const Caso& c : casos) {
    responder(c.estado, c.cuerpo);
    json r = app::traer_tasa("caja");
    EXPECT_EQ(r["ok"], false) << c.cuerpo;
    std::string error = r.value("error", "");
    // rfind with position 0 is a test for a prefix. The size check after it demands some text
    // behind the kind.
    EXPECT_EQ(error.rfind(c.tipo, 0), 0u) << error;
    EXPECT_GT(error.size(), std::string(c.tipo).size()) << error;
  }
  EXPECT_EQ(registro::estado("caja")["config"], antes);
}

// The template is looked up only after the reply, so the log holds one request. The registry's
// exception comes back as an answer, unlike in the CSV export, where it reaches the caller.
TEST_F(Tasa, PlantillaDesconocidaSeNotaDespuesDePreguntar) {
  json r = app::traer_tasa("nada");
  EXPECT_EQ(r.dump(), R"({"ok":false,"error":"Plantilla: plantilla desconocida: nada"})");
  EXPECT_EQ(pedidos(), "/v1/dolares/oficial\tCuadrix/2.0\n");
}

TEST_F(Tasa, SoloHttpsConCertificadoVerificado) {
  // A base address that is not https is refused before any request.
  for (std::string base : {"http://127.0.0.1:" + puerto, "ftp://127.0.0.1:" + puerto, "127.0.0.1:" + puerto}) {
    setenv("CUADRIX_TASA_URL", base.c_str(), 1);
    json r = app::traer_tasa("caja");
    EXPECT_EQ(r.value("error", "").rfind("Configuracion: ", 0), 0u) << r.dump();
  }
  EXPECT_EQ(pedidos(), "");

  // The certificate is always checked: without the extra CA, or under a name
  // that it does not carry, the server is refused.
  setenv("CUADRIX_TASA_URL", ("https://localhost:" + puerto + "/").c_str(), 1);
  // Only the host name is wrong here, and in the next call only the CA is missing, so each refusal
  // has a single cause.
  json r = app::traer_tasa(nullptr);
  EXPECT_EQ(r.value("error", "").rfind("TLS: ", 0), 0u) << r.dump();
  setenv("CUADRIX_TASA_URL", ("https://127.0.0.1:" + puerto + "/").c_str(), 1);
  unsetenv("CUADRIX_TASA_CA");
  r = app::traer_tasa(nullptr);
  EXPECT_EQ(r.value("error", "").rfind("TLS: ", 0), 0u) << r.dump();
  // The handshake fails before any HTTP is sent, so the server logs nothing.
  EXPECT_EQ(pedidos(), "");

  // With the CA back, a trailing slash on the base address still gives the path.
  setenv("CUADRIX_TASA_CA", (servidor->web / "cert.pem").c_str(), 1);
  r = app::traer_tasa(nullptr);
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(pedidos(), "/v1/dolares/oficial\tCuadrix/2.0\n");
}

TEST_F(Tasa, SinServidorEsFalloDeConexion) {
  // A port that was free a moment ago: nobody listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the system for a free one, and getsockname then tells which. Closing the
  // socket without listen leaves a port that refuses connections.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  setenv("CUADRIX_TASA_URL", ("https://127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str(), 1);
  json r = app::traer_tasa("caja");
  EXPECT_EQ(r.value("error", "").rfind("Conexion: ", 0), 0u) << r.dump();
  // The named template was not even loaded: a failed request ends before the registry is touched.
  EXPECT_TRUE(registro::ESTADOS.empty());
}

TEST_F(Tasa, ServicioQueNoContestaSeDejaALosDoceSegundosSinBloquearElRegistro) {
  responder("dormir 40", R"({"promedio": 36.5})");
  auto inicio = std::chrono::steady_clock::now();
  auto futuro = std::async(std::launch::async, [] { return app::traer_tasa("caja"); });
  // While the request waits, other operations can take the registry lock.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  {
    // The mutex is recursive, so this check means something only because the request runs on
    // another thread; its own thread could always lock it again. The block releases the lock
    // before the wait for the result.
    std::unique_lock<std::recursive_mutex> l(registro::cerrojo(), std::try_to_lock);
    EXPECT_TRUE(l.owns_lock());
  }
  json r = futuro.get();
  auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  EXPECT_EQ(r.value("error", "").rfind("Tiempo: ", 0), 0u) << r.dump();
  // The lower bound leaves half a second of margin under the twelve. The server sleeps for 40, so
  // ending before 30 shows that the client gave up by itself.
  EXPECT_GE(segundos, 11.5);
  EXPECT_LT(segundos, 30);
}
