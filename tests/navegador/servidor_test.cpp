// The browser front end's local server, reached with a real HTTP client
// (libcurl) and, where curl would tidy the request up, a raw socket.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "http_prueba.h"
#include "carpeta_prueba.h"
#include "plataforma/navegador/servidor.h"

namespace {

namespace fs = std::filesystem;

// What came back from one request. `estado` stays 0 when no complete answer arrived, so tests read
// 0 as "nobody is listening" and any other value as the server's own status.
struct Respuesta {
  long estado = 0;
  std::string cuerpo;
  std::map<std::string, std::string> cab;  // names in lower case
  // Looks up with find, so asking for a header never adds it. A header that was not sent reads as
  // an empty string, which makes an expectation on it fail with a message instead of throwing.
  std::string operator[](const std::string& k) const {
    auto i = cab.find(k);
    return i == cab.end() ? "" : i->second;
  }
};

// curl may hand the body over in several pieces, so each is appended. Returning anything but the
// number of bytes received would make curl abort the transfer.
size_t al_cuerpo(char* d, size_t t, size_t n, void* u) {
  static_cast<std::string*>(u)->append(d, t * n);
  return t * n;
}

// curl calls this once for each header line. "Content-Type: text/html\r\n" is stored as
// "content-type" with "text/html"; the status line and the closing blank line have no colon and
// are skipped. Only the first colon splits, so a value may hold more of them, and a repeated
// header keeps its last value.
size_t al_encabezado(char* d, size_t t, size_t n, void* u) {
  std::string linea(d, t * n);
  auto dos = linea.find(':');
  if (dos != std::string::npos) {
    std::string k = linea.substr(0, dos);
    // The cast to unsigned char matters: std::tolower is undefined for a negative value, which a
    // plain char above 127 can be.
    for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string v = linea.substr(dos + 1);
    v.erase(0, v.find_first_not_of(' '));
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    static_cast<std::map<std::string, std::string>*>(u)->insert_or_assign(k, v);
  }
  return t * n;
}

// One request as curl sends it, the path kept as written.
Respuesta pedir(const std::string& url, const std::vector<std::string>& cabeceras = {},
                const std::string& metodo = "GET", const std::string& cuerpo = "") {
  Respuesta r;
  CURL* c = curl_easy_init();
  curl_slist* lista = nullptr;
  // The list stays null when there are no extra headers, and curl then sends just its own. A
  // header given here replaces curl's own of the same name, which is how the cases with a
  // different Host are sent. curl does not copy the list, so it is freed only after the transfer.
  for (const auto& h : cabeceras) lista = curl_slist_append(lista, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Without this curl would resolve "/../" before sending, and the cases about leaving the folder
  // would reach the server as ordinary paths.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  // Keeps a proxy set in the environment from standing between the test and the local server.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_cuerpo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.cuerpo);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, al_encabezado);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.cab);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  if (metodo == "POST") {
    // CURLOPT_POSTFIELDS keeps the pointer and copies nothing, so `cuerpo` has to outlive the
    // transfer, as a parameter does here. The explicit size spares curl from measuring the body
    // with strlen.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(cuerpo.size()));
  } else if (metodo != "GET") {
    // Changes only the verb; a `cuerpo` passed with such a method is not sent.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.c_str());
  }
  // The status is taken only from a transfer that completed. A refused connection or the 60 s
  // timeout leaves `estado` at 0.
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.estado);
  curl_slist_free_all(lista);
  curl_easy_cleanup(c);
  return r;
}

using prueba::crudo;

// Waits for `cond` with a generous deadline; true when it came.
template <class F>
bool esperar(F cond) {
  // The condition is tried before the clock is looked at, so one that already holds returns at
  // once. It is called again every 5 ms for up to 30 s, so it should only look at state and not
  // change it. The steady clock keeps the deadline unaffected by changes to the system time.
  auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

const char* const PAGINA = "<!DOCTYPE html>\n<html lang=\"es\"><head><title>p</title></head><body>hola</body></html>";

// The program's pages, two templates and what must stay out of reach; a
// server over them that records every call it is asked to answer.
struct Servidor : ::testing::Test {
  prueba::Carpeta dir;
  std::string web, caja, otra;
  // Guards `llamadas` and `catalogo`, which the server's callbacks and the test's own thread both
  // touch. A test that changes the catalogue takes it too.
  std::mutex mx;
  std::vector<std::pair<json, std::string>> llamadas;
  // A test's hook into each call, empty by default. It runs before the call is recorded and
  // outside `mx`, so a hook that blocks does not hold up `atendidas` or the catalogue. Set it
  // before sending the first call, since it is read without a lock.
  std::function<void(const json&)> al_atender;
  std::vector<std::pair<std::string, std::string>> catalogo;  // what the catalogue lists
  // Starts at -1 so that "never notified" differs from a notice of zero streams.
  std::atomic<int> ultimo_aviso{-1};
  int latido = 100;
  // Declared after the members its callbacks use: members are destroyed in reverse order, so this
  // reference to the server is dropped while the mutex, the records and the catalogue still exist.
  std::shared_ptr<navegador::Servidor> s;
  std::string galleta;  // "Cookie: …" after the trade

  void SetUp() override {
    web = fs::canonical(dir.ruta).string() + "/web";
    caja = fs::canonical(dir.ruta).string() + "/Plantillas/caja";
    otra = fs::canonical(dir.ruta).string() + "/Plantillas/otra";
    prueba::escribir(web + "/index.html", PAGINA);
    prueba::escribir(web + "/sin_doctype.html", "<p>x</p>");
    prueba::escribir(web + "/ui/kit.js", "1");
    // Every one of these names exists on disk, so a 404 for it comes from the name being refused
    // and not from the file being absent.
    for (const char* n : {"datos.xlsx", "datos.xlsx.tmp", "x.parcial", "x.cx-parcial", ".~lock.datos.xlsx#",
                          "datos (cambios de fuera 2024-01-02 10.00).xlsx", ".oculto.html", "raro.exe", "sin_punto"})
      prueba::escribir(web + "/" + n, "no");
    prueba::escribir(dir / "secreto.txt", "fuera");
    prueba::escribir(caja + "/vista.html", PAGINA);
    prueba::escribir(caja + "/datos.xlsx", "libro");
    prueba::escribir(otra + "/vista.html", PAGINA);
    // Link targets are relative to the folder that holds the link. The first leads to a page of
    // the other template, the second climbs two levels to the secret beside "Plantillas", and the
    // third stays inside the folder but gives a workbook the name of a page. Between them they
    // need both the real location and the real file type to be checked.
    fs::create_symlink("../otra/vista.html", caja + "/fuera.html");
    fs::create_symlink("../../secreto.txt", caja + "/escape.txt");
    fs::create_symlink("datos.xlsx", caja + "/libro.html");
    navegador::Ajustes a;
    a.web = web;
    catalogo = {{"caja", caja}, {"otra", otra}};
    // Hands out a copy taken under the lock, so a test can swap the catalogue and then call
    // refrescar to have the server see the new one.
    a.plantillas = [this] {
      std::lock_guard<std::mutex> g(mx);
      return catalogo;
    };
    a.atender = [this](const json& l, const std::string& d) {
      if (al_atender) al_atender(l);
      std::lock_guard<std::mutex> g(mx);
      llamadas.emplace_back(l, d);
      // Echoes the operation so a test can tell which call was answered; anything but a non-empty
      // array gives a null "op". The "ñ" and "sí" show whether text outside ASCII comes through
      // unchanged.
      return json{{"r", {{"op", l.is_array() && !l.empty() ? l[0] : json()}, {"ñ", "sí"}}}};
    };
    a.aparte = {"traer_tasa"};
    // The second script contains a closing script tag in capitals. Inserted as it is, it would end
    // the element halfway, because HTML matches that tag in any case.
    a.guiones = {"window.A=1", "window.B='</SCRIPT>'"};
    a.estilo = "body{color:red}";
    a.politica = "default-src 'self'";
    // Small on purpose, so that a body of about 5000 bytes is already over the limit.
    a.max_cuerpo = 4096;
    a.latido = std::chrono::milliseconds(latido);
    a.al_cambiar_flujos = [this](int n) { ultimo_aviso = n; };
    s = navegador::iniciar(a);
  }

  std::string url(int p, const std::string& ruta) { return "http://127.0.0.1:" + std::to_string(p) + ruta; }
  int principal() { return navegador::puerto(*s); }
  // The port of a template's origin, or 0 once the template has left the catalogue. A test that
  // needs the old port afterwards must keep it before refreshing.
  int de(const std::string& id) { return navegador::puerto_de(*s, id); }
  size_t atendidas() {
    std::lock_guard<std::mutex> g(mx);
    return llamadas.size();
  }

  // Trades the secret as the entry page does; the answer to the trade.
  Respuesta entrar() {
    std::string pagina = prueba::leer(navegador::archivo_de_entrada(*s, dir / "run", "/index.html#tema=claro"));
    auto i = pagina.find("http://"), f = pagina.find('"', i);
    Respuesta r = pedir(pagina.substr(i, f - i));
    std::string c = r["set-cookie"];
    galleta = "Cookie: " + c.substr(0, c.find(';'));
    return r;
  }

  // A bridge call from the page `documento` of the origin on port `p`.
  Respuesta llamar(int p, const std::string& cuerpo, const std::string& documento = "/vista.html") {
    // Sends everything a call needs: the cookie, an Origin matching the port it goes to, a JSON
    // content type and the page it speaks for. The table of refusals takes away or alters these
    // pieces.
    return pedir(url(p, "/__cuadrix/llamada"),
                 {galleta, "Origin: http://127.0.0.1:" + std::to_string(p), "Content-Type: application/json",
                  "X-Cuadrix-Documento: " + documento},
                 "POST", cuerpo);
  }
};

TEST_F(Servidor, LaEntradaCambiaElSecretoPorUnaGalletaUnaSolaVez) {
  std::string ruta = navegador::archivo_de_entrada(*s, dir / "run");
  struct stat st;
  ASSERT_EQ(stat(ruta.c_str(), &st), 0);
  // The file holds the secret, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(prueba::leer(ruta).find(navegador::secreto(*s)), std::string::npos);
  EXPECT_EQ(navegador::secreto(*s).size(), 64u);

  EXPECT_EQ(pedir(url(principal(), "/index.html")).estado, 403);  // before the trade
  Respuesta r = entrar();
  EXPECT_EQ(r.estado, 200);
  EXPECT_NE(r.cuerpo.find("<meta http-equiv=\"refresh\" content=\"0;url=/index.html#tema=claro\">"), std::string::npos)
      << r.cuerpo;
  // HttpOnly keeps the cookie from page scripts, and SameSite=Strict keeps it out of requests
  // started by other sites. The port is not part of a site, so the templates' origins on the same
  // address still receive it.
  std::string c = r["set-cookie"];
  EXPECT_NE(c.find("HttpOnly"), std::string::npos) << c;
  EXPECT_NE(c.find("SameSite=Strict"), std::string::npos) << c;
  EXPECT_NE(c.find("Path=/"), std::string::npos) << c;
  EXPECT_EQ(c.find(navegador::secreto(*s)), std::string::npos) << "the cookie is not the secret";
  // A reload, and the template origins, go on with the cookie alone.
  EXPECT_EQ(pedir(url(principal(), "/index.html"), {galleta}).estado, 200);
  EXPECT_EQ(pedir(url(de("caja"), "/vista.html"), {galleta}).estado, 200);
}

TEST_F(Servidor, LasPaginasLlevanSusCabecerasYLosGuionesTrasElDoctype) {
  entrar();
  Respuesta r = pedir(url(principal(), "/index.html"), {galleta});
  ASSERT_EQ(r.estado, 200);
  EXPECT_EQ(r["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(r["cache-control"], "no-store");
  EXPECT_EQ(r["x-content-type-options"], "nosniff");
  EXPECT_EQ(r["referrer-policy"], "no-referrer");
  EXPECT_EQ(r["content-security-policy"], "frame-ancestors 'none'; default-src 'self'");
  // The style comes first, then the scripts in the order given, straight after the doctype and
  // before the page's own newline. Anything ahead of the doctype would put the browser in quirks
  // mode. The escaped slash means the same inside a JavaScript string but no longer closes the
  // element.
  EXPECT_EQ(r.cuerpo,
            "<!DOCTYPE html><style>body{color:red}</style><script>window.A=1</script>"
            "<script>window.B='<\\/SCRIPT>'</script>\n<html lang=\"es\"><head><title>p</title></head><body>hola</body></html>");
  // A template's view gets the same, from its own origin.
  Respuesta v = pedir(url(de("caja"), "/vista.html"), {galleta});
  EXPECT_EQ(v.cuerpo, r.cuerpo);
  EXPECT_EQ(v["content-security-policy"], r["content-security-policy"]);
  // Without a doctype the insertion goes at the very start. rfind with position 0 matches only
  // there, so this is a "starts with" check.
  EXPECT_EQ(pedir(url(principal(), "/sin_doctype.html"), {galleta}).cuerpo.rfind("<style>", 0), 0u);
  // Refusals carry the headers too.
  EXPECT_EQ(pedir(url(principal(), "/index.html"))["x-content-type-options"], "nosniff");
  // A script file is served as it is.
  Respuesta k = pedir(url(principal(), "/ui/kit.js"), {galleta});
  EXPECT_EQ(k.cuerpo, "1");
  EXPECT_EQ(k["content-type"], "text/javascript; charset=utf-8");
}

TEST_F(Servidor, CadaTipoConocidoSaleConSuContentType) {
  entrar();
  const std::vector<std::pair<std::string, std::string>> TIPOS = {
      {"a.htm", "text/html; charset=utf-8"}, {"a.css", "text/css; charset=utf-8"},
      {"a.JSON", "application/json; charset=utf-8"}, {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"}, {"a.jpg", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.gif", "image/gif"},
      {"a.webp", "image/webp"}, {"a.ico", "image/x-icon"}, {"a.woff2", "font/woff2"},
      {"a.txt", "text/plain; charset=utf-8"}, {"a.mjs", "text/javascript; charset=utf-8"}};
  // The files are written after the server has started and all hold the same "x", so the type must
  // come from the extension and the file from disk at the time of the request. "a.JSON" shows that
  // the extension's case does not count.
  for (const auto& [nombre, tipo] : TIPOS) {
    prueba::escribir(web + "/" + nombre, "x");
    Respuesta r = pedir(url(principal(), "/" + nombre), {galleta});
    EXPECT_EQ(r.estado, 200) << nombre;
    EXPECT_EQ(r["content-type"], tipo) << nombre;
  }
}

TEST_F(Servidor, LoNegadoNoLlegaYNoCambiaNada) {
  entrar();
  const int P = principal(), C = de("caja"), O = de("otra");
  const std::string sp = std::to_string(P), sc = std::to_string(C);
  const std::string json_caja = "Content-Type: application/json", doc = "X-Cuadrix-Documento: /vista.html";
  const std::string origen_caja = "Origin: http://127.0.0.1:" + sc;
  const std::string llamada = R"(["estado","caja"])";
  // Builds a request that is right except for its path: good cookie, and the Host of the main
  // origin, so it must go to that port. The path is sent untouched, where curl would rewrite or
  // reject some of these forms.
  auto get_crudo = [&](const std::string& ruta) {
    return "GET " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + sp + "\r\n" + galleta + "\r\nConnection: close\r\n\r\n";
  };
  // One request and the status it must get. When `crudo` is not empty it is what gets sent, and
  // the method, path, headers and body beside it are ignored.
  struct Caso {
    std::string nombre;
    int puerto;
    std::string metodo, ruta;
    std::vector<std::string> cabeceras;
    std::string cuerpo;
    long estado;
    std::string crudo = "";  // sent byte for byte instead, to the main origin
  };
  // Most refusals here hinge on sizes or encoding that are easy to upset. The long body is 11 +
  // 5000 + 2 = 5013 bytes, over the 4096 allowed. The chunked one has two pieces of hexadecimal
  // 1000, 4096 bytes each (6 + 4090 and 4095 + 1), and is refused for declaring no length. %2e,
  // %2f and %5c are a dot, a slash and a backslash; %23 keeps the "#" of the lock's name from
  // starting a fragment.
  const std::vector<Caso> CASOS = {
      {"sin galleta", P, "GET", "/index.html", {}, "", 403},
      {"sin galleta, llamada", C, "POST", "/__cuadrix/llamada", {origen_caja, json_caja, doc}, llamada, 403},
      {"galleta equivocada", P, "GET", "/index.html", {"Cookie: cuadrix_" + sp + "=" + std::string(64, '0')}, "", 403},
      {"galleta equivocada, llamada", C, "POST", "/__cuadrix/llamada",
       {"Cookie: cuadrix_" + sp + "=x", origen_caja, json_caja, doc}, llamada, 403},
      {"sin galleta, eventos", C, "GET", "/__cuadrix/eventos", {}, "", 403},
      {"secreto otra vez", P, "GET", "/__entrar?s=" + navegador::secreto(*s), {}, "", 403},
      {"secreto otra vez, con galleta", P, "GET", "/__entrar?s=" + navegador::secreto(*s), {galleta}, "", 403},
      {"secreto en otra direccion", P, "GET", "/index.html?s=" + navegador::secreto(*s), {galleta}, "", 403},
      {"Host de otro nombre", P, "GET", "/index.html", {galleta, "Host: evil.example:" + sp}, "", 403},
      {"Host de otro puerto", C, "GET", "/vista.html", {galleta, "Host: 127.0.0.1:" + sp}, "", 403},
      {"Host de otro nombre, llamada", C, "POST", "/__cuadrix/llamada",
       {galleta, "Host: evil.example:" + sc, origen_caja, json_caja, doc}, llamada, 403},
      {"Origin ajeno", C, "POST", "/__cuadrix/llamada", {galleta, "Origin: http://evil.example", json_caja, doc},
       llamada, 403},
      {"Origin de otra plantilla", C, "POST", "/__cuadrix/llamada",
       {galleta, "Origin: http://127.0.0.1:" + std::to_string(O), json_caja, doc}, llamada, 403},
      {"Origin del lanzador", C, "POST", "/__cuadrix/llamada", {galleta, "Origin: http://127.0.0.1:" + sp, json_caja, doc},
       llamada, 403},
      {"Origin null (un marco data:)", C, "POST", "/__cuadrix/llamada", {galleta, "Origin: null", json_caja, doc}, llamada,
       403},
      {"sin Origin", C, "POST", "/__cuadrix/llamada", {galleta, json_caja, doc}, llamada, 403},
      {"Origin ajeno, eventos", C, "GET", "/__cuadrix/eventos", {galleta, "Origin: http://evil.example"}, "", 403},
      {"POST text/plain", C, "POST", "/__cuadrix/llamada", {galleta, origen_caja, "Content-Type: text/plain", doc},
       llamada, 403},
      {"sin documento", C, "POST", "/__cuadrix/llamada", {galleta, origen_caja, json_caja}, llamada, 403},
      {"documento de otra carpeta", C, "POST", "/__cuadrix/llamada",
       {galleta, origen_caja, json_caja, "X-Cuadrix-Documento: /../otra/vista.html"}, llamada, 403},
      {"documento que no es pagina", C, "POST", "/__cuadrix/llamada",
       {galleta, origen_caja, json_caja, "X-Cuadrix-Documento: /datos.xlsx"}, llamada, 403},
      {"cuerpo pasado el limite", C, "POST", "/__cuadrix/llamada", {galleta, origen_caja, json_caja, doc},
       R"(["estado",")" + std::string(5000, 'a') + "\"]", 413},
      {"cuerpo por trozos, sin longitud", P, "", "", {}, "", 411,
       "POST /__cuadrix/llamada HTTP/1.1\r\nHost: 127.0.0.1:" + sp + "\r\n" + galleta + "\r\nOrigin: http://127.0.0.1:" +
           sp + "\r\n" + json_caja + "\r\nX-Cuadrix-Documento: /index.html\r\nTransfer-Encoding: chunked\r\n" +
           "Connection: close\r\n\r\n1000\r\n[\"hoy\"" + std::string(4090, ' ') + "\r\n1000\r\n" + std::string(4095, ' ') + "]" +
           "\r\n0\r\n\r\n"},
      {"otro metodo", P, "PUT", "/index.html", {galleta}, "", 405},
      {"POST a un archivo", P, "POST", "/index.html", {galleta, "Origin: http://127.0.0.1:" + sp, json_caja}, "[]", 405},
      {"..", C, "GET", "/../otra/vista.html", {galleta}, "", 404},
      {".. del lanzador", P, "GET", "/../secreto.txt", {galleta}, "", 404},
      {"%2e%2e", P, "GET", "/%2e%2e/secreto.txt", {galleta}, "", 404},
      {"%2f", P, "GET", "/ui%2f..%2f..%2fsecreto.txt", {galleta}, "", 404},
      {"%5c", P, "GET", "/..%5csecreto.txt", {galleta}, "", 404},
      {"barra invertida", P, "", "", {}, "", 404, get_crudo("/..\\secreto.txt")},
      {"ruta absoluta", P, "", "", {}, "", 404, get_crudo("//" + dir.str() + "/secreto.txt")},
      {"ruta absoluta %2f", P, "GET", "/%2f" + dir.str().substr(1) + "/secreto.txt", {galleta}, "", 404},
      {"direccion completa", P, "", "", {}, "", 404, get_crudo("http://127.0.0.1:" + sp + "/../secreto.txt")},
      {"enlace fuera de la plantilla", C, "GET", "/fuera.html", {galleta}, "", 404},
      {"enlace fuera a un tipo conocido", C, "GET", "/escape.txt", {galleta}, "", 404},
      {"enlace dentro a un libro", C, "GET", "/libro.html", {galleta}, "", 404},
      {"carpeta", P, "GET", "/ui", {galleta}, "", 404},
      {"raiz", P, "GET", "/", {galleta}, "", 404},
      {"libro", C, "GET", "/datos.xlsx", {galleta}, "", 404},
      {"temporal .tmp", P, "GET", "/datos.xlsx.tmp", {galleta}, "", 404},
      {"temporal .parcial", P, "GET", "/x.parcial", {galleta}, "", 404},
      {"temporal .cx-parcial", P, "GET", "/x.cx-parcial", {galleta}, "", 404},
      {"cerrojo", P, "GET", "/.~lock.datos.xlsx%23", {galleta}, "", 404},
      {"copia de conflicto", P, "GET", "/datos%20(cambios%20de%20fuera%202024-01-02%2010.00).xlsx", {galleta}, "", 404},
      {"oculto", P, "GET", "/.oculto.html", {galleta}, "", 404},
      {"tipo desconocido", P, "GET", "/raro.exe", {galleta}, "", 404},
      {"sin extension", P, "GET", "/sin_punto", {galleta}, "", 404},
  };
  for (const auto& c : CASOS) {
    long estado = c.crudo.empty() ? pedir(url(c.puerto, c.ruta), c.cabeceras, c.metodo, c.cuerpo).estado
                                  : crudo(c.puerto, c.crudo);
    EXPECT_EQ(estado, c.estado) << c.nombre;
    // Checked after each case rather than once at the end, so a call that slips through is
    // reported under the name of the case that caused it. It also means no accepted call may come
    // earlier in this test.
    EXPECT_EQ(atendidas(), 0u) << c.nombre;
  }
  EXPECT_EQ(navegador::flujos_abiertos(*s), 0);
  // The refusals changed nothing: the cookie still opens, the files are there.
  EXPECT_EQ(pedir(url(P, "/index.html"), {galleta}).estado, 200);
  EXPECT_EQ(prueba::leer(caja + "/datos.xlsx"), "libro");
  EXPECT_EQ(prueba::leer(dir / "secreto.txt"), "fuera");
}

TEST_F(Servidor, LaLlamadaRespondeLaLineaDelPuenteConElDocumentoDeSuOrigen) {
  entrar();
  Respuesta r = llamar(de("caja"), R"(["fila_guardar","caja","Ventas",{"n":1}])");
  ASSERT_EQ(r.estado, 200);
  EXPECT_EQ(r.cuerpo, "{\"r\":{\"op\":\"fila_guardar\",\"ñ\":\"sí\"}}\n");
  EXPECT_EQ(r["content-type"], "application/json; charset=utf-8");
  // A template asking for another template's data: the call goes on, with its
  // own folder's page as the document, for the reach rule to refuse.
  llamar(de("caja"), R"(["estado","otra"])");
  // The launcher's page is the launcher's file, whatever path it gives.
  llamar(principal(), R"(["plantillas"])", "/index.html");
  llamar(principal(), R"(["hoy"])", "/ui/../index.html");  // not a servable path: refused
  // Not JSON: answered as the headless driver answers it, nothing run.
  Respuesta x = llamar(de("otra"), "[no json");
  EXPECT_EQ(x.cuerpo.rfind("{\"x\":\"Línea que no es JSON", 0), 0u) << x.cuerpo;

  std::lock_guard<std::mutex> g(mx);
  // Five calls were sent and three ran: the one with a path that cannot be served and the one that
  // is not JSON never reach `atender`. The assertion also stops the test before the indexing below
  // if fewer arrived.
  ASSERT_EQ(llamadas.size(), 3u);
  EXPECT_EQ(llamadas[0].first, json::parse(R"(["fila_guardar","caja","Ventas",{"n":1}])"));
  EXPECT_EQ(llamadas[0].second, "file://" + caja + "/vista.html");
  EXPECT_EQ(llamadas[1].first, json::parse(R"(["estado","otra"])"));
  EXPECT_EQ(llamadas[1].second, "file://" + caja + "/vista.html");
  EXPECT_EQ(llamadas[2].second, "file://" + web + "/index.html");
}

TEST_F(Servidor, LasLlamadasVanDeUnaEnUnaSalvoLasApartadas) {
  entrar();
  std::mutex m;
  std::condition_variable cv;
  bool soltar = false, lenta_dentro = false;
  std::vector<std::string> orden;
  // Notes when each call enters (+) and leaves (-). The slow one blocks inside until `soltar`;
  // waiting on the condition variable gives up `m`, so another call can still enter and be noted.
  // The hook refers to this test's locals, so both threads are joined before the test ends.
  al_atender = [&](const json& l) {
    std::unique_lock<std::mutex> g(m);
    orden.push_back(l[0].get<std::string>() + "+");
    if (l[0] == "lenta") {
      lenta_dentro = true;
      cv.notify_all();
      cv.wait(g, [&] { return soltar; });
    }
    orden.push_back(l[0].get<std::string>() + "-");
  };
  std::thread lenta([&] { llamar(de("caja"), R"(["lenta"])"); });
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return lenta_dentro; }));
  }
  std::thread despues([&] { llamar(de("otra"), R"(["hoy"])"); });
  // Two calls in progress means the second has reached the server and is queued. Going on earlier
  // would prove nothing, since it might simply not have arrived when the set-apart call was
  // answered.
  EXPECT_TRUE(esperar([&] { return navegador::llamadas_en_curso(*s) == 2; })) << "hoy waits its turn";
  // The set-apart call is answered while the slow one still holds its turn.
  Respuesta r = llamar(principal(), R"(["traer_tasa"])", "/index.html");
  EXPECT_EQ(r.estado, 200);
  {
    // Set under the same mutex the waiter checks it with; otherwise the change could fall between
    // its check and its sleep, and the notification would be lost.
    std::lock_guard<std::mutex> g(m);
    soltar = true;
  }
  cv.notify_all();
  lenta.join();
  despues.join();
  // The set-apart call starts and ends while the slow one is still inside, whereas "hoy" starts
  // only after it has left, though it came from another template's origin. With both threads
  // joined, `orden` can be read without the lock.
  std::vector<std::string> esperado = {"lenta+", "traer_tasa+", "traer_tasa-", "lenta-", "hoy+", "hoy-"};
  EXPECT_EQ(orden, esperado);
}

// An event stream read by curl on a thread of its own until `cortar`.
struct Escucha {
  // Guards `leido`, written by the reading thread while the test searches it. `estado` has no
  // lock: it is written as that thread finishes, so read it only after joining.
  std::mutex mx;
  std::string leido;
  std::atomic<bool> cortar{false};
  long estado = 0;
  std::thread hilo;
  static size_t al_leer(char* d, size_t t, size_t n, void* u) {
    auto* e = static_cast<Escucha*>(u);
    std::lock_guard<std::mutex> g(e->mx);
    e->leido.append(d, t * n);
    return t * n;
  }
  // A nonzero result makes curl abort the transfer. curl calls this regularly even when no data
  // arrives, so a silent stream can be cut too, though not instantly.
  static int al_avanzar(void* u, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Escucha*>(u)->cortar ? 1 : 0;
  }
  Escucha(const std::string& url, const std::string& galleta) {
    // Started in the constructor's body, once every member is ready. The address and cookie are
    // captured by value because the caller's strings may be temporaries; `this` is captured as a
    // pointer, so the object must stay where it is while the thread runs.
    hilo = std::thread([this, url, galleta] {
      CURL* c = curl_easy_init();
      curl_slist* l = curl_slist_append(nullptr, galleta.c_str());
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, l);
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_leer);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
      // Progress is off by default, and without this curl would never call `al_avanzar` and
      // `cortar` would have no effect. No timeout is set either: the stream lasts until it is cut
      // or the server ends it.
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, al_avanzar);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
      curl_easy_perform(c);
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
      curl_slist_free_all(l);
      curl_easy_cleanup(c);
    });
  }
  bool tiene(const std::string& t) {
    std::lock_guard<std::mutex> g(mx);
    return leido.find(t) != std::string::npos;
  }
  void terminar() {
    cortar = true;
    // May be called more than once, and after a test has joined `hilo` itself. The destructor
    // relies on this, because destroying a thread that is still joinable ends the whole program.
    if (hilo.joinable()) hilo.join();
  }
  ~Escucha() { terminar(); }
};

TEST_F(Servidor, LosEventosLleganATodosLosFlujosConLatidoYSeVeCuandoCaeElUltimo) {
  entrar();
  // A server that has not yet had a stream already counts as being without any.
  EXPECT_TRUE(navegador::sin_flujos_desde(*s).has_value());
  Escucha lanzador(url(principal(), "/__cuadrix/eventos"), galleta);
  Escucha vista(url(de("caja"), "/__cuadrix/eventos"), galleta);
  ASSERT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 2; }));
  EXPECT_FALSE(navegador::sin_flujos_desde(*s).has_value());
  EXPECT_EQ(ultimo_aviso, 2);
  navegador::empujar(*s, "cuadrix-guardado", {{"id", "caja"}, {"ok", true}});
  // A blank line closes each event in the stream format, so finding this whole text shows that the
  // event arrived complete, in both streams from a single push.
  const std::string evento = "event: cuadrix-guardado\ndata: {\"id\":\"caja\",\"ok\":true}\n\n";
  EXPECT_TRUE(esperar([&] { return lanzador.tiene(evento) && vista.tiene(evento); }));
  // A line that begins with a colon is a comment in an event stream, so a heartbeat raises no
  // event in the page.
  EXPECT_TRUE(esperar([&] { return vista.tiene(": latido\n\n"); }));

  lanzador.terminar();
  ASSERT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 1; }));
  // Taken after the first stream is gone and before the last is cut. The time reported must not be
  // earlier, which shows that it counts from the fall of the last stream and not of the first.
  auto antes = std::chrono::steady_clock::now();
  vista.terminar();
  ASSERT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 0; }));
  EXPECT_EQ(ultimo_aviso, 0);
  ASSERT_TRUE(navegador::sin_flujos_desde(*s).has_value());
  EXPECT_GE(*navegador::sin_flujos_desde(*s), antes);
}

TEST_F(Servidor, RefrescarAbreLasNuevasYCierraLasQueYaNoEstan) {
  entrar();
  int c = de("caja");
  ASSERT_GT(c, 0);
  EXPECT_NE(c, principal());
  EXPECT_NE(c, de("otra"));
  std::string nueva = fs::canonical(dir.ruta).string() + "/Plantillas/nueva";
  prueba::escribir(nueva + "/vista.html", PAGINA);
  Escucha vista(url(de("otra"), "/__cuadrix/eventos"), galleta);
  ASSERT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 1; }));
  // "otra" leaves the catalogue, "nueva" comes in, "caja" moves.
  std::string movida = fs::canonical(dir.ruta).string() + "/Plantillas/caja2";
  prueba::escribir(movida + "/vista.html", "<!doctype html>movida");
  {
    std::lock_guard<std::mutex> g(mx);
    catalogo = {{"caja", movida}, {"nueva", nueva}};
  }
  // Kept now because after the refresh the name no longer leads to a port, and the test still has
  // to knock on the old one.
  int o = de("otra");
  navegador::refrescar(*s);
  EXPECT_EQ(de("otra"), 0);
  vista.hilo.join();  // its stream ended from the server's side
  // The connection closes a moment before the server counts the stream gone.
  EXPECT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 0; }));
  EXPECT_EQ(pedir(url(o, "/vista.html"), {galleta}).estado, 0) << "nobody listens there any more";
  ASSERT_GT(de("nueva"), 0);
  EXPECT_EQ(pedir(url(de("nueva"), "/vista.html"), {galleta}).estado, 200);
  // The template keeps its port although its folder changed. The port is part of a page's origin,
  // so the origin stays the same while the content comes from the new folder.
  EXPECT_EQ(de("caja"), c);
  EXPECT_NE(pedir(url(c, "/vista.html"), {galleta}).cuerpo.find("movida"), std::string::npos);
}

// The spare origins, whose ports the browser is told of at its start, serve
// nothing until a template that comes later in the run takes one.
TEST_F(Servidor, UnaPlantillaNuevaTomaUnaReservaQueAntesNoServiaNada) {
  entrar();
  std::vector<int> antes = navegador::puertos(*s);
  // One main origin, two templates and eight spares.
  ASSERT_EQ(antes.size(), 1u + 2u + 8u);
  std::vector<int> libres;
  for (int p : antes)
    if (p != principal() && p != de("caja") && p != de("otra")) libres.push_back(p);
  ASSERT_EQ(libres.size(), 8u);
  for (int p : libres) {
    EXPECT_EQ(pedir(url(p, "/vista.html"), {galleta}).estado, 404) << p;
    EXPECT_EQ(pedir(url(p, "/index.html"), {galleta}).estado, 404) << p;
    EXPECT_EQ(llamar(p, R"(["hoy"])", "/vista.html").estado, 403) << p;
  }
  EXPECT_EQ(atendidas(), 0u);

  std::string nueva = fs::canonical(dir.ruta).string() + "/Plantillas/nueva";
  prueba::escribir(nueva + "/vista.html", "<!doctype html>nueva");
  {
    std::lock_guard<std::mutex> g(mx);
    catalogo.emplace_back("nueva", nueva);
  }
  navegador::refrescar(*s);
  int n = de("nueva");
  // The new template must take one of the ports that were idle before, not open another.
  EXPECT_NE(std::find(libres.begin(), libres.end(), n), libres.end()) << n;
  std::vector<int> despues = navegador::puertos(*s);
  // Sorted because the order of the list is not what is tested. Equal lists mean that the same
  // eleven ports are still there, none added, dropped or exchanged.
  std::sort(antes.begin(), antes.end());
  std::sort(despues.begin(), despues.end());
  EXPECT_EQ(despues, antes) << "no port the browser does not know of";
  EXPECT_NE(pedir(url(n, "/vista.html"), {galleta}).cuerpo.find("nueva"), std::string::npos);
  EXPECT_EQ(llamar(n, R"(["hoy"])", "/vista.html").estado, 200);
}

TEST_F(Servidor, PararTerminaLosFlujosYDejaDeEscuchar) {
  entrar();
  // Noted while the server still runs, to try the same port once it has stopped.
  int p = principal();
  Escucha vista(url(de("caja"), "/__cuadrix/eventos"), galleta);
  ASSERT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 1; }));
  navegador::parar(*s);
  vista.hilo.join();  // the stream ended from the server's side
  // Readable here because the thread has been joined. The 200 was sent when the stream opened, so
  // being stopped later does not change it.
  EXPECT_EQ(vista.estado, 200);
  EXPECT_EQ(pedir(url(p, "/index.html"), {galleta}).estado, 0);
}

}  // namespace

namespace {

// Heartbeats a minute apart.
struct ServidorQuieto : Servidor {
  void SetUp() override {
    // Must come before the base SetUp, which copies the value into the server's settings. At 60 s
    // it is twice the 30 s that `esperar` allows, so a closed stream noticed in time cannot have
    // been found by a heartbeat.
    latido = 60000;
    Servidor::SetUp();
  }
};

TEST_F(ServidorQuieto, UnFlujoCerradoSeVeSinEsperarAlLatido) {
  entrar();
  Escucha vista(url(de("caja"), "/__cuadrix/eventos"), galleta);
  ASSERT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 1; }));
  vista.terminar();
  // Seen well before the next heartbeat, a minute away, would show it.
  EXPECT_TRUE(esperar([&] { return navegador::flujos_abiertos(*s) == 0; }));
  EXPECT_EQ(ultimo_aviso, 0);
}
}  // namespace
