// The CSV export read back by LibreOffice with Spanish (Venezuela) settings:
// every cell must come back as the text or number the template holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "servicios/exportar.h"
#include "libro/xlsx.h"
#include "registro/base_prueba.h"
#include "registro/datos.h"

namespace fs = std::filesystem;

namespace {

// The import options of LibreOffice's CSV filter: separator ";" (59), text
// delimiter '"' (34), UTF-8 (76), from line 1, standard column formats,
// language es-VE (8202, decimal comma), quoted fields not forced to text,
// special numbers detected, cell contents as shown, no formula export, no
// space removal, sheet -1, formulas evaluated.
const char* const FILTRO = "CSV:59,34,76,1,,8202,false,true,true,false,false,-1,true";

class ExportarLibreOffice : public ConBase {};

TEST_F(ExportarLibreOffice, CadaCeldaVuelveIgual) {
  plantilla("caja", R"({"hojas": [{"nombre": "Ventas", "cols": [
      {"k": "monto", "tipo": "bs"}, {"k": "t", "tipo": "texto"}, {"k": "s"}]}]})");
  registro::escanear();
  const std::vector<std::tuple<double, std::string, std::string>> filas = {
      {1234.5, "Pan; torta y \"golfeados\"", "a;b"},
      {-3, "dijo \"hola\"", "con \"comillas\""},
      {0.25, "línea\nnueva", "otra\nlínea"},
      {2, "dos\r\nlíneas\n", "\"entre\ncomillas\""},
      {7, "00123", "Señor Núñez, 'el de la esquina'"},
      {1e6, "=1+1", "\"\""},
      {0, "último", "fin;"},
  };
  json rows = json::array();
  for (auto& [m, t, s] : filas) rows.push_back({{"monto", m}, {"t", t}, {"s", s}});
  registro::cargar("caja")["hojas"]["Ventas"] = rows;
  json r = app::exportar_csv("caja", "Ventas");
  ASSERT_EQ(r["ok"], true) << r.dump();

  const std::string csv = r["ruta"], salida = casa / "vuelta";
  std::string orden = "HOME='" + casa.str() + "' timeout 240 soffice -env:UserInstallation='file://" +
                      (casa / "perfil") + "' --headless --norestore --infilter='" + FILTRO +
                      "' --convert-to xlsx --outdir '" + salida + "' '" + csv + "' > '" + (casa / "soffice.log") +
                      "' 2>&1";
  ASSERT_EQ(std::system(orden.c_str()), 0) << prueba::leer(casa / "soffice.log");
  const std::string xlsx = salida + "/" + fs::path(csv).stem().string() + ".xlsx";
  auto libro = libro::xlsx::abrir(xlsx);
  ASSERT_EQ(libro.hojas.size(), 1u);
  auto leidas = libro::xlsx::filas(libro, libro.hojas[0].first, 1, 3);
  ASSERT_EQ(leidas.size(), filas.size() + 1) << prueba::leer(csv);
  EXPECT_EQ(json(leidas[0].celdas), json({"monto", "t", "s"}));
  for (size_t i = 0; i < filas.size(); ++i) {
    const auto& c = leidas[i + 1].celdas;
    auto& [m, t, s] = filas[i];
    ASSERT_EQ(c.size(), 3u) << json(c);
    EXPECT_EQ(c[0], m) << i;
    EXPECT_EQ(c[1], t) << i;
    EXPECT_EQ(c[2], s) << i;
  }
}

}  // namespace
