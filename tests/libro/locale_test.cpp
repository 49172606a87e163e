// Numbers under the desktop's Spanish locale. CTest runs this program with
// LC_ALL and LANG set to es_VE.UTF-8, whose decimal mark is a comma, and each
// test sets the process's locale from them as the window's toolkit does
// (setlocale(LC_ALL, "")). Every number in the written workbook's parts, the
// CSV export, a JSON reply, the settings file and the exchange rate must still
// be written and read with a point. The locale is global: these tests live in
// a program of their own.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "servicios/exportar.h"
#include "servicios/tasa.h"
#include "comun/json_salida.h"
#include "libro/libro.h"
#include "libro/numeros_prueba.h"
#include "registro/ajustes.h"
#include "registro/base_prueba.h"
#include "registro/datos.h"
#include "servidor_tasa.h"

namespace {

const char* const MANIFIESTO = R"J({
  "id": "tienda", "nombre": "Tienda",
  "hojas": [{"nombre": "Ventas", "cols": [{"k": "fecha", "w": 12.5}, {"k": "monto", "tipo": "bs"},
             {"k": "tasa", "tipo": "num"}, {"k": "cant", "tipo": "entero"}, {"k": "nota", "tipo": "texto"}]}],
  "config": [["tasa_bcv", "245.6712", "Tasa"], ["fecha_panel", "2025-01-07"]],
  "panel": {
    "celdas": [["Tasa", "tasa_bcv", 4, 1, "bs"]],
    "kpis": [["Ventas", "=SUM(Ventas!B4:B1048576)", "bs", "Total"]],
    "bloques": [{"col": 1, "fila": 16, "titulo": "Partes", "filas": [["a", 0.6], ["b", 36.5]],
                 "grafico": {"tipo": "dona", "titulo": "Partes", "ancla": "D16"}},
                {"col": 11, "fila": 16, "titulo": "Otras", "filas": [["c", 2.25]],
                 "grafico": {"tipo": "columnas", "titulo": "Otras", "ancla": "K26"}}]},
  "ejemplo": {"hojas": {"Ventas": [
    {"fecha": "2025-01-07", "monto": 0.6, "tasa": 36.5, "cant": 3, "nota": "12,5"},
    {"fecha": "2025-01-07", "monto": -1234.25, "tasa": 245.6712, "cant": -2, "nota": "b"}]}}
})J";

// Sets the process's locale from the environment, as the toolkit does, and
// fails loudly when that does not give a decimal comma: without it these
// tests would show nothing.
class ConLocaleEspanol : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    const char* entorno = std::getenv("LC_ALL");
    const char* puesto = std::setlocale(LC_ALL, "");
    ASSERT_NE(puesto, nullptr) << "no se pudo poner el locale del entorno (LC_ALL="
                               << (entorno ? entorno : "(nada)") << "); genera es_VE.UTF-8";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "el locale " << puesto << " no usa coma decimal";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    ASSERT_STREQ(buf, "0,5") << "printf no sigue al locale";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    ConBase::TearDown();
  }
};

TEST_F(ConLocaleEspanol, ElLibroEscribeYLeeNumerosConPunto) {
  const json man = json::parse(MANIFIESTO);
  const json e = libro::semilla(man);
  const std::string r = casa / "datos.xlsx";
  ASSERT_EQ(libro::escribir(man, e, r), std::make_pair(true, std::string("guardado")));

  // Every sheet, chart, drawing and style part, and the workbook part.
  EXPECT_GE(prueba::partes_sin_comas_decimales(r), 8);

  // The exact bytes of the numbers that matter most.
  auto hojas = prueba::hojas_de(r);
  ASSERT_EQ(hojas.size(), 3u);
  const std::string panel = prueba::parte(r, hojas[0].second), ventas = prueba::parte(r, hojas[1].second);
  for (const char* v : {"<v>0.6</v>", "<v>36.5</v>", "<v>-1234.25</v>", "<v>245.6712</v>"})
    EXPECT_NE(ventas.find(v), std::string::npos) << v;
  EXPECT_NE(ventas.find("width=\"13.28515625\""), std::string::npos);  // w 12.5 in the library's units
  EXPECT_NE(ventas.find("<pageMargins left=\"0.4\" right=\"0.4\" top=\"0.5\" bottom=\"0.5\""), std::string::npos);
  for (const char* v : {"<v>245.6712</v>", "<v>0.6</v>", "<v>2.25</v>", "width=\"22.7109375\""})
    EXPECT_NE(panel.find(v), std::string::npos) << v;
  EXPECT_NE(ventas.find("<t>12,5</t>"), std::string::npos);  // a text keeps its comma

  // And they read back as themselves.
  EXPECT_EQ(libro::leer(man, r)["hojas"]["Ventas"].dump(), e["hojas"]["Ventas"].dump());
}

// The desk services under the same locale: the rate stored in a template's
// configuration and shown on its Panel, the CSV export, a JSON reply and the
// settings file.
TEST_F(ConLocaleEspanol, ServiciosEscribenYLeenNumerosConPunto) {
  plantilla("tienda", MANIFIESTO);
  registro::escanear();
  prueba::ServidorTasa servidor("200", R"({"promedio": 245.6712, "fechaActualizacion": "2025-01-07T00:00:00"})");
  ASSERT_EQ(servidor.error, "");
  json t = app::traer_tasa("tienda");
  ASSERT_EQ(t["ok"], true) << t.dump();
  EXPECT_EQ(t["tasa"], 245.6712);
  json snap = registro::estado("tienda");
  EXPECT_EQ(snap["config"]["tasa_bcv"], "245.6712");
  const std::string libro_escrito = casa / "Plantillas/tienda/datos.xlsx";
  EXPECT_NE(prueba::parte(libro_escrito, prueba::hojas_de(libro_escrito)[0].second).find("<v>245.6712</v>"),
            std::string::npos);

  json r = app::exportar_csv("tienda", "Ventas");
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(prueba::leer(r["ruta"].get<std::string>()),
            "\xEF\xBB\xBF" "fecha;monto;tasa;cant;nota\r\n"
            "2025-01-07;0,60;36,50;3;=\"12,5\"\r\n2025-01-07;-1234,25;245,67;-2;=\"b\"\r\n");

  // A reply as the bridge writes it, and read back.
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  comun::escribir_json(json{{"ok", true}, {"tasa", 245.6712}, {"hojas", snap["hojas"]}}, f);
  std::rewind(f);
  std::string texto(1 << 12, '\0');
  texto.resize(std::fread(texto.data(), 1, texto.size(), f));
  std::fclose(f);
  EXPECT_NE(texto.find("\"tasa\":245.6712"), std::string::npos) << texto;
  EXPECT_NE(texto.find("\"monto\":-1234.25"), std::string::npos) << texto;
  EXPECT_EQ(json::parse(texto)["tasa"], 245.6712);
  EXPECT_EQ(json::parse(texto)["hojas"], snap["hojas"]);

  // The settings file keeps any number it is given as written.
  ASSERT_TRUE(registro::guardar_ajustes(json{{"tema", "claro"}, {"escala", 1.25}}));
  EXPECT_NE(prueba::leer(registro::_ruta_ajustes()).find("\"escala\": 1.25"), std::string::npos);
  EXPECT_EQ(registro::ajustes()["escala"], 1.25);
  EXPECT_EQ(registro::tema(), "claro");
}

}  // namespace
