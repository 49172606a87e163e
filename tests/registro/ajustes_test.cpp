/*
 * Checks reading and saving the theme preference in ajustes.json, in a home folder made afresh for
 * each test. The tests put content in the file, call registro::tema or registro::guardar_tema, and
 * compare the returned JSON and the exact text left on disk. Content that gives no usable theme
 * reads as "sistema".
 */
#include "registro/ajustes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base_prueba.h"

using Ajustes = ConBase;

TEST_F(Ajustes, SinArchivoEsSistemaYGuardarCreaTresLineas) {
  EXPECT_EQ(registro::tema(), "sistema");
  json r = registro::guardar_tema("claro");
  EXPECT_EQ(r.dump(), R"({"ok":true,"tema":"claro","error":""})");
  EXPECT_EQ(prueba::leer(casa / "ajustes.json"), "{\n  \"tema\": \"claro\"\n}");
  EXPECT_EQ(registro::tema(), "claro");
}

TEST_F(Ajustes, ValoresQueNoSonUnTemaDanSistema) {
  // Neither case nor spaces are forgiven, and a byte order mark makes an otherwise valid object
  // unusable.
  for (const char* contenido : {R"({"tema":"Claro"})", R"({"tema":" claro"})", R"({"tema":1})", "[\"claro\"]",
                                "no es json", "\xEF\xBB\xBF{\"tema\":\"claro\"}"}) {
    prueba::escribir(casa / "ajustes.json", contenido);
    EXPECT_EQ(registro::tema(), "sistema") << contenido;
  }
}

TEST_F(Ajustes, LoQueNoEsObjetoSeReemplazaAlGuardar) {
  prueba::escribir(casa / "ajustes.json", "[1,2]");
  EXPECT_TRUE(registro::guardar_tema("oscuro")["ok"]);
  EXPECT_EQ(prueba::leer(casa / "ajustes.json"), "{\n  \"tema\": \"oscuro\"\n}");
}

TEST_F(Ajustes, GuardarConservaOrdenYAcentos) {
  prueba::escribir(casa / "ajustes.json",
                   "{\"dueño\": \"Peña\", \"tema\": \"claro\", \"n\": [1, 2.5], \"vacio\": {}}");
  EXPECT_TRUE(registro::guardar_tema("oscuro")["ok"]);
  EXPECT_EQ(prueba::leer(casa / "ajustes.json"),
            "{\n  \"dueño\": \"Peña\",\n  \"tema\": \"oscuro\",\n  \"n\": [\n    1,\n    2.5\n  ],\n"
            "  \"vacio\": {}\n}");
  // With no "tema" key in the file, the new one goes last; above, an existing key kept its place
  // and changed its value.
  prueba::escribir(casa / "ajustes.json", "{\"a\": 1}");
  registro::guardar_tema("claro");
  EXPECT_EQ(prueba::leer(casa / "ajustes.json"), "{\n  \"a\": 1,\n  \"tema\": \"claro\"\n}");
  EXPECT_TRUE(registro::guardar_ajustes(json::object()));
  EXPECT_EQ(prueba::leer(casa / "ajustes.json"), "{}");
}

TEST_F(Ajustes, ValorRechazadoNoTocaElArchivo) {
  // The extra spaces after the colon act as a marker: saving would reformat them, so finding them
  // at the end proves the file was not rewritten.
  prueba::escribir(casa / "ajustes.json", "{\"tema\":   \"oscuro\"}");
  for (json v : {json("azul"), json(3), json(nullptr)}) {
    json r = registro::guardar_tema(v);
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["tema"], "oscuro");
    // Text goes into the message bare, other values as JSON: 3 gives "Tema desconocido: 3".
    EXPECT_EQ(r["error"], "Tema desconocido: " + (v.is_string() ? v.get<std::string>() : v.dump()));
  }
  EXPECT_EQ(prueba::leer(casa / "ajustes.json"), "{\"tema\":   \"oscuro\"}");
}

TEST_F(Ajustes, ArchivoQueNoSePuedeEscribir) {
  if (geteuid() == 0) {
    // root writes through permissions: make the settings path a folder instead.
    std::filesystem::create_directories(casa / "ajustes.json");
  } else {
    prueba::escribir(casa / "ajustes.json", "{\"tema\":\"oscuro\"}");
    chmod((casa / "ajustes.json").c_str(), 0444);
  }
  json r = registro::guardar_tema("claro");
  EXPECT_EQ(r["ok"], false);
  // A failed write still answers with the theme asked for, while a refused value answers with the
  // stored one.
  EXPECT_EQ(r["tema"], "claro");
  EXPECT_EQ(r["error"], "No pude escribir la preferencia en " + (casa / "ajustes.json"));
  EXPECT_EQ(registro::tema(), geteuid() == 0 ? "sistema" : "oscuro");
}
