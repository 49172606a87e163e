#include "instalador/instalar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "instalar_prueba.h"

namespace fs = std::filesystem;
using prueba::HACE_TIEMPO;
using prueba::manifiesto;
using prueba::Pieza;
using prueba::todo_en;

namespace {

// The file at `ruta` in Base64, wrapped every `ancho` characters like a mail
// body (0: one line). On Linux by the system's own tool; Windows has none, so
// there by the plain encoder below, written apart from the installer's decoder.
std::string en_base64(const std::string& ruta, int ancho) {
#ifdef _WIN32
  static const char* const ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string b = prueba::leer(ruta);
  std::string r;
  for (size_t i = 0; i < b.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(b[i]) << 16;
    if (i + 1 < b.size()) n |= static_cast<unsigned char>(b[i + 1]) << 8;
    if (i + 2 < b.size()) n |= static_cast<unsigned char>(b[i + 2]);
    r += ALFABETO[(n >> 18) & 63];
    r += ALFABETO[(n >> 12) & 63];
    r += i + 1 < b.size() ? ALFABETO[(n >> 6) & 63] : '=';
    r += i + 2 < b.size() ? ALFABETO[n & 63] : '=';
  }
  if (ancho > 0)
    for (size_t i = static_cast<size_t>(ancho); i < r.size(); i += static_cast<size_t>(ancho) + 1) r.insert(i, "\n");
  return r + "\n";
#else
  const std::string salida = ruta + ".b64";
  const std::string orden = "base64 -w " + std::to_string(ancho) + " '" + ruta + "' > '" + salida + "'";
  if (std::system(orden.c_str()) != 0) throw std::runtime_error("falló: " + orden);
  return prueba::leer(salida);
#endif
}

}  // namespace

TEST_F(Instalar, InstalaYLuegoActualizaSinPerderElLibro) {
  struct Caso {
    const char* id;
    const char* xlsx;  // the manifest's xlsx key, "" for none
    const char* libro;
  };
  const Caso casos[] = {
      {"sin-xlsx", "", "datos.xlsx"},
      {"con-xlsx", R"(,"xlsx":"libro.xlsx")", "libro.xlsx"},
      {"en-sub", R"(,"xlsx":"sub/libro.xlsx")", "sub/libro.xlsx"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    std::string id = c.id;
    std::string p = zip({{id + "/plantilla.json", manifiesto(id, R"(,"nombre":"Caja")" + std::string(c.xlsx))},
                         {id + "/vista.html", "<vista nueva>"},
                         {id + "/" + c.libro, "LIBRO DEL PAQUETE"}});

    // Fresh install: the package's workbook, not an update.
    json r = instalador::instalar(p);
    EXPECT_EQ(r, json::parse(R"({"ok":true,"puestas":[{"id":")" + id +
                             R"(","nombre":"Caja","actualizada":false}],"avisos":[]})"));
    EXPECT_EQ(prueba::leer(en(id + "/" + c.libro)), "LIBRO DEL PAQUETE");

    // Update over the user's workbook: byte for byte and with its time, while the
    // view is the package's and the user's other files stay.
    prueba::escribir(en(id + "/" + c.libro), std::string("MIS DATOS\0\xFF", 11));
    fs::last_write_time(en(id + "/" + c.libro), HACE_TIEMPO);
    prueba::escribir(en(id + "/vista.html"), "<vista vieja>");
    prueba::escribir(en(id + "/mio.txt"), "mio");
    r = instalador::instalar(p);
    EXPECT_EQ(r["puestas"], json::parse(R"([{"id":")" + id + R"(","nombre":"Caja","actualizada":true}])"));
    EXPECT_EQ(prueba::leer(en(id + "/" + c.libro)), std::string("MIS DATOS\0\xFF", 11));
    EXPECT_EQ(fs::last_write_time(en(id + "/" + c.libro)), HACE_TIEMPO);
    EXPECT_EQ(prueba::leer(en(id + "/vista.html")), "<vista nueva>");
    EXPECT_EQ(prueba::leer(en(id + "/mio.txt")), "mio");
    EXPECT_TRUE(todo_en(tmp.str()).empty());  // the kept copy is gone
    EXPECT_TRUE(registro::PLANTILLAS.buscar(id));  // rescanned
  }
}

TEST_F(Instalar, PrefijosEnOrdenDeCodigoSeaCualSeaElOrdenDelZip) {
  std::string p = zip({{"b/plantilla.json", manifiesto("b")},
                       {"kit/otraplantilla.json", manifiesto("otra")},  // plain suffix test: prefix kit/otra
                       {"kit/otravista.html", "v"},
                       {"a/plantilla.json", R"({"id":"a","nombre":"Ñame"})"},
                       {"Z/plantilla.json", manifiesto("z")}});
  json r = instalador::instalar(p);
  ASSERT_TRUE(r["ok"]) << r;
  std::vector<std::string> ids;
  for (const auto& x : r["puestas"]) ids.push_back(x["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "b", "otra"}));
  EXPECT_EQ(r["puestas"][1]["nombre"], "Ñame");
  EXPECT_EQ(r["puestas"][2]["nombre"], "b");  // no nombre: the id
  EXPECT_EQ(prueba::leer(en("otra/vista.html")), "v");
}

TEST_F(Instalar, ManifiestoEnLaRaizRecibeTodasLasEntradas) {
  std::string p = zip({{"plantilla.json", manifiesto("raiz")},
                       {"vista.html", "r"},
                       {"extra/plantilla.json", manifiesto("extra")},
                       {"extra/vista.html", "e"},
                       {"../fuera.txt", "x"},
                       {"/absoluta.txt", "x"}});
  json r = instalador::instalar(p);
  ASSERT_EQ(r["puestas"].size(), 2u) << r;
  EXPECT_EQ(r["puestas"][0]["id"], "raiz");
  EXPECT_EQ(r["puestas"][1]["id"], "extra");
  EXPECT_EQ(todo_en(casa / "Plantillas"),
            (std::set<std::string>{"raiz", "raiz/plantilla.json", "raiz/vista.html", "raiz/extra",
                                   "raiz/extra/plantilla.json", "raiz/extra/vista.html", "raiz/absoluta.txt",
                                   "extra", "extra/plantilla.json", "extra/vista.html"}));
  EXPECT_FALSE(fs::exists(casa / "fuera.txt"));
}

TEST_F(Instalar, PlantillasSaltadasDejanSuAviso) {
  const std::string SIN_ID = "una plantilla del zip no tiene id";
  struct Caso {
    const char* nombre;
    std::vector<Pieza> piezas;
    std::string error;  // "" when something installs
  };
  const Caso casos[] = {
      {"raiz ilegible", {{"plantilla.json", "{\"id\": "}}, "manifiesto ilegible en / ("},
      {"con BOM", {{"a/plantilla.json", "\xEF\xBB\xBF" + manifiesto("a")}}, "manifiesto ilegible en a/ ("},
      {"no UTF-8", {{"a/plantilla.json", "{\"id\":\"a\xE9\"}"}}, "manifiesto ilegible en a/ ("},
      // Valid JSON padded past the in-memory bound: refused, not read whole.
      {"enorme", {{"a/plantilla.json", manifiesto("a") + std::string(17 << 20, ' ')}}, "manifiesto ilegible en a/ (pasa de 16 MiB"},
      {"sin id", {{"a/plantilla.json", R"({"nombre":"x"})"}}, SIN_ID},
      {"id nulo", {{"a/plantilla.json", R"({"id":null})"}}, SIN_ID},
      {"id vacio", {{"a/plantilla.json", R"({"id":""})"}}, SIN_ID},
      {"id falso", {{"a/plantilla.json", R"({"id":false})"}}, SIN_ID},
      {"id cero", {{"a/plantilla.json", R"({"id":0})"}}, SIN_ID},
      {"vista fuera de su carpeta",
       {{"a/plantilla.json", manifiesto("a", R"(,"vista":"../otra/vista.html")")}},
       "la plantilla a del zip no se puede usar ("},
      {"libro absoluto", {{"a/plantilla.json", manifiesto("a", R"(,"xlsx":"/datos.xlsx")")}},
       "la plantilla a del zip no se puede usar ("},
      {"dos saltadas",
       {{"a/plantilla.json", "{}"}, {"b/plantilla.json", manifiesto("../x")}},
       SIN_ID + "; una plantilla del zip tiene un id que no sirve como nombre de carpeta: ../x"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    registro::PLANTILLAS = {};
    plantilla("a-mano", "{}");
    json r = instalador::instalar(zip(c.piezas));
    EXPECT_EQ(r["ok"], false);
    std::string error = r.value("error", "");
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    if (c.error.back() == '(') {
      EXPECT_EQ(error.back(), ')');
    }
    EXPECT_TRUE(registro::PLANTILLAS.buscar("a-mano"));  // rescanned all the same
    EXPECT_EQ(todo_en(casa / "Plantillas"), (std::set<std::string>{"a-mano", "a-mano/plantilla.json"}));
  }
  // The parser's own message reaches the warning.
  json r = instalador::instalar(zip({{"plantilla.json", "{\"id\": "}}));
  EXPECT_NE(r["error"].get<std::string>().find("parse error"), std::string::npos) << r;

  // Ids that are no single folder name are skipped; the rest installs.
  for (const char* id : {"\"a/b\"", "\"..\"", "\".\"", "\"C:x\"", "\"a\\\\b\"", "5"}) {
    SCOPED_TRACE(id);
    r = instalador::instalar(
        zip({{"a/plantilla.json", std::string(R"({"id":)") + id + "}"}, {"b/plantilla.json", manifiesto("bien")}}));
    EXPECT_EQ(r["ok"], true);
    ASSERT_EQ(r["avisos"].size(), 1u) << r;
    EXPECT_EQ(r["avisos"][0].get<std::string>().rfind("una plantilla del zip tiene un id", 0), 0u);
    EXPECT_EQ(r["puestas"][0]["id"], "bien");
  }
  EXPECT_EQ(todo_en(casa / "Plantillas"),
            (std::set<std::string>{"a-mano", "a-mano/plantilla.json", "bien", "bien/plantilla.json"}));
}

TEST_F(Instalar, FallosTempranosNoReescanean) {
  prueba::escribir(casa / "vacio.zip", "");
  prueba::escribir(casa / "texto.zip", "esto no es un zip\n");
  fs::create_directories(casa / "carpeta.zip");
  std::string sin_plantilla =
      zip({{"a/vista.html", "v"}, {"plantilla.json/", "", Pieza::carpeta}, {"a/plantilla.json.bak", "{}"}}, "sin.zip");
  plantilla("a-mano", "{}");
  const std::string NO_ESTA = "No encuentro ese archivo.", NO_ZIP = "Ese archivo no es un .zip válido.";
  const std::pair<json, std::string> casos[] = {
      {json(), NO_ESTA},
      {json(""), NO_ESTA},
      {json(5), NO_ESTA},
      {json(casa / "no-existe.zip"), NO_ESTA},
      {json(casa / "vacio.zip"), NO_ZIP},
      {json(casa / "texto.zip"), NO_ZIP},
      {json(casa / "carpeta.zip"), NO_ZIP},
      {json(sin_plantilla), "Ese .zip no trae ninguna plantilla de Cuadrix."},
  };
  for (const auto& [ruta, error] : casos) {
    EXPECT_EQ(instalador::instalar(ruta), (json{{"ok", false}, {"error", error}})) << ruta;
    EXPECT_EQ(registro::PLANTILLAS.size(), 0u) << ruta;
  }
}

TEST_F(Instalar, SoloExtraeArchivosComunesDentroDelDestino) {
  prueba::escribir(casa / "secreto.txt", "secreto");
  std::string p = zip({{"arqueo-caja/plantilla.json", manifiesto("arqueo-caja")},
                       {"arqueo-caja/../x.txt", "x"},
                       {"arqueo-caja/a\\..\\x.txt", "x"},
                       {"arqueo-caja/C:x.txt", "x"},
                       {"arqueo-caja/vacia/", "", Pieza::carpeta},
                       {"arqueo-caja/img/", "", Pieza::carpeta},
                       {"arqueo-caja/img/logo.png", "png"},
                       {"arqueo-caja/img\\icono.png", "ico"},  // a backslash separates folders, as on Windows
                       {"arqueo-caja/enlace", casa / "secreto.txt", Pieza::enlace},
                       {"arqueo-caja/otra/", "bytes", Pieza::archivo}});  // a file entry named like a folder
  json r = instalador::instalar(p);
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(todo_en(casa.str()),
            (std::set<std::string>{"paquete.zip", "secreto.txt", "Plantillas", "Plantillas/arqueo-caja",
                                   "Plantillas/arqueo-caja/plantilla.json", "Plantillas/arqueo-caja/img",
                                   "Plantillas/arqueo-caja/img/logo.png", "Plantillas/arqueo-caja/img/icono.png"}));
  EXPECT_EQ(prueba::leer(casa / "secreto.txt"), "secreto");
  EXPECT_FALSE(fs::exists(casa.ruta.parent_path() / "x.txt"));
}

TEST_F(Instalar, NombresEnCodigo437YEnUtf8) {
  std::string p = zip({{"caf\x82/plantilla.json", manifiesto("cafe"), Pieza::cp437},
                       {"caf\x82/a\xA4o.txt", "437", Pieza::cp437},
                       {"café/ñandú.txt", "utf8"},
                       {"x/plantilla.json", manifiesto("x")},
                       {"x/~~.txt", "sin marca"}});
  // An unflagged name whose bytes happen to be UTF-8 still reads as code page 437.
  // libzip will not write one, so the ASCII name is patched in place (both copies).
  std::string bytes = prueba::leer(p);
  for (size_t i; (i = bytes.find("x/~~.txt")) != std::string::npos;) bytes.replace(i, 8, "x/\xC3\xB1.txt");
  prueba::escribir(p, bytes);
  json r = instalador::instalar(p);
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(prueba::leer(en("cafe/año.txt")), "437");
  EXPECT_EQ(prueba::leer(en("cafe/ñandú.txt")), "utf8");
  EXPECT_EQ(prueba::leer(en("x/├▒.txt")), "sin marca");
}

TEST_F(Instalar, UnFalloDevuelveElLibroAntesDeInformar) {
  const std::string MARCA = "CONTENIDO-QUE-SE-DANARA";
  std::string p = zip({{"a/plantilla.json", manifiesto("a")},
                       {"a/datos.xlsx", "PAQUETE A"},
                       {"b/plantilla.json", manifiesto("b")},
                       {"b/datos.xlsx", "PAQUETE B"},
                       {"b/roto.txt", MARCA, Pieza::guardado}});
  std::string bytes = prueba::leer(p);
  bytes[bytes.find(MARCA)] ^= 1;  // the stored entry no longer matches its checksum
  prueba::escribir(p, bytes);
  prueba::escribir(en("b/datos.xlsx"), "MIS DATOS");
  fs::last_write_time(en("b/datos.xlsx"), HACE_TIEMPO);

  try {
    instalador::instalar(p);
    ADD_FAILURE() << "no falló";
  } catch (const std::runtime_error& e) {
    // The damaged entry, in words that say what to do, then where the workbook is.
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("No pude leer b/roto.txt del .zip: el .zip está dañado o incompleto (", 0), 0u) << m;
    EXPECT_NE(m.find("). Descárgalo otra vez y vuelve a instalarlo. Tu libro está completo en " + en("b/datos.xlsx")),
              std::string::npos)
        << m;
  }
  EXPECT_EQ(prueba::leer(en("b/datos.xlsx")), "MIS DATOS");
  EXPECT_EQ(fs::last_write_time(en("b/datos.xlsx")), HACE_TIEMPO);
  EXPECT_EQ(prueba::leer(en("a/datos.xlsx")), "PAQUETE A");  // finished before the failure: stays
  // The manifest comes last, so the half-installed template keeps none; no partial file stays.
  EXPECT_EQ(todo_en(en("b")), (std::set<std::string>{"datos.xlsx"}));
  EXPECT_TRUE(todo_en(tmp.str()).empty());
  // The failure came before the workbook's turn: nothing was set aside.
  EXPECT_FALSE(fs::exists(casa / "Respaldos/b"));
  // The template finished before the failure is listed at once; the other is not.
  EXPECT_TRUE(registro::PLANTILLAS.buscar("a"));
  EXPECT_FALSE(registro::PLANTILLAS.buscar("b"));

  // A manifest that is JSON but no object fails the call as well.
  EXPECT_THROW(instalador::instalar(zip({{"a/plantilla.json", "[1]"}})), std::runtime_error);
}

TEST_F(Instalar, NingunaEntradaReemplazaLosLibrosDelUsuario) {
  struct Caso {
    const char* nombre;
    const char* xlsx_instalado;  // the installed manifest's xlsx key, "" for none
    const char* xlsx_paquete;    // the package manifest's
    std::map<std::string, std::string> antes, despues;  // files of the template's folder
    const char* abre;    // what the workbook the scan now gives the template holds
    const char* aparte;  // what the file kept aside in Respaldos holds, "" for none
  };
  const Caso casos[] = {
      // The file already at the new name is stale: the user's workbook is
      // carried over it, and it is kept aside.
      {"otro nombre y los dos en disco", R"(,"xlsx":"mio.xlsx")", "",
       {{"mio.xlsx", "MIO"}, {"datos.xlsx", "DATOS VIEJOS"}},
       {{"mio.xlsx", "MIO"}, {"datos.xlsx", "MIO"}},
       "MIO", "DATOS VIEJOS"},
      {"nombre nuevo sin nada: el libro se lleva", "", R"(,"xlsx":"libro 2026.xlsx")",
       {{"datos.xlsx", "MIS DATOS"}},
       {{"datos.xlsx", "MIS DATOS"}, {"libro 2026.xlsx", "MIS DATOS"}},
       "MIS DATOS", ""},
      {"nombre nuevo en una subcarpeta", R"(,"xlsx":"viejo.xlsx")", R"(,"xlsx":"sub/nuevo.xlsx")",
       {{"viejo.xlsx", "MIS DATOS"}},
       {{"viejo.xlsx", "MIS DATOS"}, {"sub/nuevo.xlsx", "MIS DATOS"}},
       "MIS DATOS", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove_all(casa / "Plantillas");
    fs::remove_all(casa / "Respaldos");
    plantilla("caja", manifiesto("caja", c.xlsx_instalado));
    // The user's own permissions, as this system keeps them (Windows keeps
    // only whether a file is read-only).
    fs::perms permisos{};
    for (const auto& [rel, bytes] : c.antes) {
      prueba::escribir(en("caja/" + rel), bytes);
      fs::permissions(prueba::ruta_u8(en("caja/" + rel)),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      permisos = fs::status(prueba::ruta_u8(en("caja/" + rel))).permissions() & fs::perms::all;
      fs::last_write_time(prueba::ruta_u8(en("caja/" + rel)), HACE_TIEMPO);
    }
    std::string p = zip({{"caja/plantilla.json", manifiesto("caja", c.xlsx_paquete)},
                         {"caja/datos.xlsx", "PAQUETE"},
                         {"caja/mio.xlsx", "PAQUETE"},
                         {"caja/libro 2026.xlsx", "PAQUETE"},
                         {"caja/sub/nuevo.xlsx", "PAQUETE"},
                         {"caja/viejo.xlsx", "PAQUETE"},
                         {"caja/.~lock.datos.xlsx#", "bloqueo"},
                         {"caja/sub/.~lock.nuevo.xlsx#", "bloqueo"}});
    json r = instalador::instalar(p);
    ASSERT_EQ(r["puestas"].size(), 1u) << r;
    json puesta = r["puestas"][0];
    EXPECT_EQ(puesta["actualizada"], true);
    for (const auto& [rel, bytes] : c.despues) {
      EXPECT_EQ(prueba::leer(en("caja/" + rel)), bytes) << rel;
      EXPECT_EQ(fs::status(prueba::ruta_u8(en("caja/" + rel))).permissions() & fs::perms::all, permisos) << rel;
      EXPECT_EQ(fs::last_write_time(en("caja/" + rel)), HACE_TIEMPO) << rel;
    }
    EXPECT_FALSE(fs::exists(en("caja/.~lock.datos.xlsx#")));
    EXPECT_FALSE(fs::exists(en("caja/sub/.~lock.nuevo.xlsx#")));
    // The scan now finds the template with the user's data under the workbook it names.
    ASSERT_TRUE(registro::PLANTILLAS.buscar("caja"));
    EXPECT_EQ(prueba::leer(registro::PLANTILLAS.buscar("caja")->xlsx), c.abre);
    // Besides the dated backups, Respaldos keeps only the file set aside, which the reply names.
    std::set<std::string> quedan = todo_en(casa / "Respaldos/caja");
    if (*c.aparte) {
      ASSERT_TRUE(puesta.contains("aparte")) << r;
      std::string aparte = puesta["aparte"];
      EXPECT_EQ(prueba::leer(aparte), c.aparte);
      EXPECT_EQ(fs::path(aparte).parent_path(), fs::path(casa / "Respaldos/caja"));
      quedan.erase(fs::path(aparte).filename().string());
    } else {
      EXPECT_FALSE(puesta.contains("aparte")) << r;
    }
    for (const auto& n : quedan) {
      EXPECT_EQ(n.find("apartado"), std::string::npos) << n;
      EXPECT_EQ(n.find(".instalacion"), std::string::npos) << n;
    }
    EXPECT_EQ(quedan.size(), c.antes.size());
  }
}

TEST_F(Instalar, LaPlantillaComprobadaEsLaQueSeInstala) {
  // Two entries a/plantilla.json: libzip writes no duplicate names, so the second
  // is added as a/plantilla.jsoX and renamed in the bytes (both of its copies).
  std::string p = zip({{"a/plantilla.json", manifiesto("a", R"(,"nombre":"Primero")")},
                       {"a/vista.html", "v"},
                       {"a/plantilla.jsoX", manifiesto("a", R"(,"nombre":"Segundo","xlsx":"../../fuera.xlsx")")},
                       {"a/./plantilla.json", manifiesto("a", R"(,"nombre":"Tercero")")},
                       {"x/plantilla.json", manifiesto("caja", R"(,"nombre":"X")")},
                       {"y/plantilla.json", manifiesto("caja", R"(,"nombre":"Y")")}});
  std::string bytes = prueba::leer(p);
  for (size_t i; (i = bytes.find("a/plantilla.jsoX")) != std::string::npos;) bytes.replace(i, 16, "a/plantilla.json");
  prueba::escribir(p, bytes);

  json r = instalador::instalar(p);
  EXPECT_EQ(r["puestas"], json::parse(R"([{"id":"a","nombre":"Primero","actualizada":false},
                                          {"id":"caja","nombre":"X","actualizada":false}])"));
  EXPECT_EQ(r["avisos"], json::parse(R"(["el zip trae dos plantillas con el id a: instalé la de a/ y dejé la de a/./",
                                         "el zip trae dos plantillas con el id caja: instalé la de x/ y dejé la de y/"])"));
  EXPECT_EQ(prueba::leer(en("a/plantilla.json")), manifiesto("a", R"(,"nombre":"Primero")"));
  EXPECT_EQ(prueba::leer(en("caja/plantilla.json")), manifiesto("caja", R"(,"nombre":"X")"));
}

TEST_F(Instalar, ContenidoSoltado) {
  // "PK\5\6" and 18 zero bytes: an empty archive.
  const std::string VACIO = "UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==";
  std::string p = zip({{"a/plantilla.json", manifiesto("a")}});
  const std::string b64 = en_base64(p, 60);  // wrapped like a mail body
  json esperado = json::parse(R"({"ok":true,"puestas":[{"id":"a","nombre":"a","actualizada":false}],"avisos":[]})");
  EXPECT_EQ(instalador::instalar_desde_base64("a.zip", "data:application/zip;base64," + b64), esperado);
  EXPECT_EQ(instalador::instalar_desde_base64(json(), b64)["puestas"][0]["id"], "a");
  EXPECT_EQ(instalador::instalar_desde_base64("", VACIO)["error"], "Ese .zip no trae ninguna plantilla de Cuadrix.");
  EXPECT_EQ(instalador::instalar_desde_base64("x.zip", "aG9sYQ==")["error"], "Ese archivo no es un .zip válido.");
  EXPECT_TRUE(todo_en(tmp.str()).empty());

  const std::pair<json, std::string> malos[] = {
      {json("QUJD="), "No pude leer el archivo (relleno incorrecto)."},
      {json("data:,QUJDRA"), "No pude leer el archivo (relleno incorrecto)."},
      {json("QUJDR"), "No pude leer el archivo (cantidad de caracteres incorrecta)."},
      {json("QUJD\xC3\xB1"), "No pude leer el archivo (el texto tiene caracteres que no son ASCII)."},
      {json(), "No pude leer el archivo (no llegó el contenido como texto)."},
      {json(12), "No pude leer el archivo (no llegó el contenido como texto)."},
  };
  for (const auto& [datos, error] : malos) {
    EXPECT_EQ(instalador::instalar_desde_base64("a.zip", datos), (json{{"ok", false}, {"error", error}})) << datos;
    EXPECT_TRUE(todo_en(tmp.str()).empty()) << datos;
  }
}

TEST_F(Instalar, ElArchivoSoltadoVaDirectoAlTemporalYSeBorraPaseLoQuePase) {
  const std::pair<json, std::string> nombres[] = {
      {"..\\..\\x.zip", "cuadrix_x.zip"}, {"C:x.zip", "cuadrix_x.zip"},   {"/a/b/c.zip", "cuadrix_c.zip"},
      {"D:\\a/b\\c d.zip", "cuadrix_c d.zip"}, {"", "cuadrix_plantilla.zip"}, {json(), "cuadrix_plantilla.zip"},
      {"carpeta/", "cuadrix_plantilla.zip"},
  };
  for (const auto& [nombre, archivo] : nombres) EXPECT_EQ(instalador::_ruta_soltado(nombre), tmp / archivo) << nombre;

  // A link planted under the file's name in the shared temporary folder is
  // replaced and never written through: a symbolic link, or on Windows, where
  // making one takes rights a user lacks, a hard link, which any user can make.
  prueba::escribir(casa / "victima", "INTACTO");
#ifdef _WIN32
  fs::create_hard_link(prueba::ruta_u8(casa / "victima"), prueba::ruta_u8(tmp / "cuadrix_x.zip"));
#else
  fs::create_symlink(casa / "victima", tmp / "cuadrix_x.zip");
#endif
  prueba::escribir(en("a/datos.xlsx"), "MIS DATOS");
  std::string p = zip({{"a/plantilla.json", manifiesto("a")},
                       {"a/datos.xlsx", "PAQUETE"},
                       {"a/vista.html", "LA VISTA", Pieza::guardado}});
  json r = instalador::instalar_desde_base64("..\\..\\x.zip", en_base64(p, 0));
  EXPECT_EQ(r["puestas"][0]["actualizada"], true) << r;
  EXPECT_EQ(prueba::leer(en("a/datos.xlsx")), "MIS DATOS");
  EXPECT_EQ(prueba::leer(casa / "victima"), "INTACTO");
  EXPECT_TRUE(todo_en(tmp.str()).empty());  // the installer keeps nothing in the temporary folder

  // Removed also when the installation fails the call.
  std::string roto = prueba::leer(p);
  roto[roto.find("LA VISTA")] ^= 1;
  prueba::escribir(p, roto);
  EXPECT_THROW(instalador::instalar_desde_base64("x.zip", en_base64(p, 0)), std::runtime_error);
  EXPECT_TRUE(todo_en(tmp.str()).empty());
  EXPECT_EQ(prueba::leer(en("a/datos.xlsx")), "MIS DATOS");
}
