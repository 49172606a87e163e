// Workbooks checked with a real spreadsheet program: LibreOffice opens what we
// write, computes the Panel's formulas and saves its own .xlsx, which then
// reads back through our reader. All files go through one LibreOffice run,
// started with a fresh profile so that no user setting changes the outcome.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "libro/libro.h"
#include "libro/xlsx.h"
#include "carpeta_prueba.h"
#include "libro_prueba.h"

namespace {

namespace fs = std::filesystem;

json manifiesto() {
  return json::parse(R"J({
    "id": "tienda", "nombre": "Tienda",
    "hojas": [
      {"nombre": "Ventas", "cols": [{"k": "fecha"}, {"k": "monto", "tipo": "bs"}, {"k": "usd", "tipo": "usd"},
                                    {"k": "cant", "tipo": "entero"}, {"k": "nota", "tipo": "texto"}]},
      {"nombre": "Gastos", "cols": [{"k": "concepto"}, {"k": "monto", "tipo": "num"}]}],
    "config": [["tasa_bcv", "36.50", "Tasa"], ["fecha_panel", "2025-01-07"]],
    "panel": {
      "celdas": [["Tasa", "tasa_bcv", 4, 1, "bs"]],
      "kpis": [["Ventas", "=SUM(Ventas!B4:B1000)", "bs", "Total"],
               ["Filas", "=COUNTA(Ventas!A4:A1000)", "entero", "Cuantas"],
               ["Del dia", "=SUMIFS(Ventas!B4:B1000,Ventas!A4:A1000,Config!B4)", "bs", "Hoy"],
               ["Dolares", "=SUM(Ventas!C4:C1000)", "usd", "USD"]],
      "bloques": [
        {"col": 1, "fila": 16, "titulo": "Gastos", "filas": [["Luz", "=Gastos!B4"], ["Agua", "=Gastos!B5"]],
         "grafico": {"tipo": "dona", "titulo": "Gastos", "ancla": "D16"}},
        {"col": 11, "fila": 16, "titulo": "Semana", "generar": "semana7",
         "formula": "=SUMIFS(Ventas!B:B,Ventas!A:A,{fecha})",
         "grafico": {"tipo": "columnas", "titulo": "Ventas de la semana", "ancla": "K26"}}]}
  })J");
}

json estado() {
  return json::parse(R"({
    "config": {"tasa_bcv": "36.50", "fecha_panel": "2025-01-07", "negocio": "La Esquina"},
    "hojas": {
      "Ventas": [
        {"fecha": "2025-01-07", "monto": 100.25, "usd": 2.5, "cant": 3, "nota": "=no es formula"},
        {"fecha": "2025-01-07", "monto": 40.25, "usd": 1.0, "cant": 1, "nota": "b"},
        {"fecha": "2025-01-05", "monto": 10.0, "usd": 0.5, "cant": 2, "nota": "ñandú"}],
      "Gastos": [{"concepto": "Luz", "monto": 12.5}, {"concepto": "Agua", "monto": 7.25}]}
  })");
}

// A workbook in which a user typed formulas into a data sheet, before any
// program computed them.
void libro_con_formulas(const std::string& ruta) {
  lxw_workbook* wb = workbook_new(ruta.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Ventas");
  worksheet_write_string(ws, 2, 0, "fecha", nullptr);
  worksheet_write_string(ws, 3, 0, "2025-01-07", nullptr);
  worksheet_write_formula_str(ws, 3, 1, "=2*3.25", nullptr, "");
  worksheet_write_formula_str(ws, 3, 3, "=7/2", nullptr, "");
  worksheet_write_formula_str(ws, 3, 4, "=\"ab\"&\"c\"", nullptr, "");
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Converts every file to .xlsx into `salida` with one headless LibreOffice run.
void convertir(const prueba::Carpeta& d, const std::vector<std::string>& entradas, const std::string& salida) {
  std::string perfil = "file://" + (d / "perfil");
  std::string orden = "HOME='" + d.str() + "' timeout 240 soffice -env:UserInstallation='" + perfil +
                      "' --headless --norestore --convert-to xlsx --outdir '" + salida + "'";
  for (auto& e : entradas) orden += " '" + e + "'";
  orden += " > '" + (d / "soffice.log") + "' 2>&1";
  int r = std::system(orden.c_str());
  ASSERT_EQ(r, 0) << prueba::leer(d / "soffice.log");
}

// Value of a Panel cell (1-based row, 0-based column) in a read workbook.
json celda(const std::vector<libro::xlsx::Fila>& filas, long fila, int col) {
  for (auto& f : filas)
    if (f.numero == fila) return static_cast<size_t>(col) < f.celdas.size() ? f.celdas[col] : json();
  return json();
}

TEST(LibreOffice, AbreCalculaYGuardaNuestrosLibros) {
  prueba::Carpeta d;
  const json man = manifiesto();
  const json e = estado();
  fs::create_directories(d / "ida");
  ASSERT_EQ(libro::escribir(man, e, d / "ida/datos.xlsx"), std::make_pair(true, std::string("guardado")));
  libro_con_formulas(d / "ida/formulas.xlsx");
  convertir(d, {d / "ida/datos.xlsx", d / "ida/formulas.xlsx"}, d / "vuelta");
  const std::string copia = d / "vuelta/datos.xlsx";
  ASSERT_TRUE(fs::exists(copia)) << prueba::leer(d / "soffice.log");

  // Data and Config come back as written, typed by column type.
  json leido = libro::leer(man, copia);
  EXPECT_EQ(leido.dump(), libro::leer(man, d / "ida/datos.xlsx").dump());
  EXPECT_EQ(leido["config"].dump(),
            json({{"fecha_panel", "2025-01-07"}, {"negocio", "La Esquina"}, {"tasa_bcv", "36.50"}}).dump());
  EXPECT_EQ(leido["hojas"].dump(), e["hojas"].dump());

  // The Panel's formulas hold the results that the data imply.
  auto lib = libro::xlsx::abrir(copia);
  auto panel = libro::xlsx::filas(lib, "Panel", 1, 17);
  EXPECT_EQ(celda(panel, 4, 1), 36.5);    // value cell, a number
  EXPECT_EQ(celda(panel, 8, 0), 150.5);   // SUM of a bs column
  EXPECT_EQ(celda(panel, 8, 3), 3);       // COUNTA
  EXPECT_EQ(celda(panel, 8, 6), 140.5);   // SUMIFS over ISO date texts
  EXPECT_EQ(celda(panel, 13, 0), 4);      // SUM of a usd column
  EXPECT_EQ(celda(panel, 17, 1), 12.5);   // block row over Gastos
  EXPECT_EQ(celda(panel, 17, 10), "Mie 01");
  std::vector<json> semana;
  for (long f = 17; f <= 23; ++f) semana.push_back(celda(panel, f, 11));
  EXPECT_EQ(json(semana), json::parse("[0, 0, 0, 0, 10, 0, 140.5]"));

  // LibreOffice's copy still holds both charts.
  std::string tipos;
  for (int i = 1; i <= 4; ++i) tipos += prueba::parte(copia, "xl/charts/chart" + std::to_string(i) + ".xml");
  EXPECT_NE(tipos.find("<c:doughnutChart>"), std::string::npos);
  EXPECT_NE(tipos.find("<c:barChart>"), std::string::npos);

  // Formulas a user typed into a data sheet read as their results, and the
  // next write stores those values, not the formulas.
  json fm = json::parse(R"({"hojas": [{"nombre": "Ventas", "cols": [{"k": "fecha"}, {"k": "monto", "tipo": "bs"},
                           {"k": "x"}, {"k": "cant", "tipo": "entero"}, {"k": "nota"}]}]})");
  json f = libro::leer(fm, d / "vuelta/formulas.xlsx");
  EXPECT_EQ(f["hojas"]["Ventas"].dump(),
            json::array({{{"fecha", "2025-01-07"}, {"monto", 6.5}, {"x", ""}, {"cant", 3}, {"nota", "abc"}}}).dump());
  ASSERT_TRUE(libro::escribir(fm, f, d / "vuelta/formulas.xlsx").first);
  EXPECT_EQ(prueba::parte(d / "vuelta/formulas.xlsx", "xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
  EXPECT_EQ(libro::leer(fm, d / "vuelta/formulas.xlsx").dump(), f.dump());
}

}  // namespace

namespace {

json ejemplo(const std::string& id) {
  return json::parse(prueba::leer(std::string(CX_FUENTE) + "/plantillas/" + id + "/plantilla.json"));
}

// The sample rows and then copies of them until the data runs past row
// 5,004, with `cambiar` giving each copy its values.
json con_filas_de_mas(const json& man, const std::string& hoja, const std::function<void(json&, int)>& cambiar) {
  json e = libro::semilla(man);
  json& filas = e["hojas"][hoja];
  const json modelo = filas[0];
  for (int i = 0; filas.size() < 5010; ++i) {
    json f = modelo;
    cambiar(f, i);
    filas.push_back(f);
  }
  return e;
}

}  // namespace

// The example templates' Panels count every data row, also those past row
// 5,000, as LibreOffice computes them.
TEST(LibreOffice, LosPanelesDeEjemploCuentanTodasLasFilas) {
  prueba::Carpeta d;
  fs::create_directories(d / "ida");
  const json caja = ejemplo("arqueo-caja"), cuentas = ejemplo("cuentas-por-cobrar"), inv = ejemplo("inventario");
  json e_caja = con_filas_de_mas(caja, "Movimientos", [](json& f, int i) {
    f["id"] = 1000 + i;
    f["tipo"] = "Entrada";
    f["monto_bs"] = 1.5;
    f["monto_usd"] = 0.25;
  });
  json e_cuentas = con_filas_de_mas(cuentas, "Facturas", [](json& f, int i) {
    f["numero"] = "G-" + std::to_string(i);
    f["monto_usd"] = 2.0;
    f["abonado_usd"] = 0.5;
  });
  json e_inv = con_filas_de_mas(inv, "Productos", [](json& f, int i) {
    f["codigo"] = "X-" + std::to_string(i);
    f["existencia"] = 3;
  });
  ASSERT_EQ(libro::escribir(caja, e_caja, d / "ida/caja.xlsx").second, "guardado");
  ASSERT_EQ(libro::escribir(cuentas, e_cuentas, d / "ida/cuentas.xlsx").second, "guardado");
  ASSERT_EQ(libro::escribir(inv, e_inv, d / "ida/inv.xlsx").second, "guardado");
  convertir(d, {d / "ida/caja.xlsx", d / "ida/cuentas.xlsx", d / "ida/inv.xlsx"}, d / "vuelta");

  auto panel = [&](const std::string& nombre) {
    auto lib = libro::xlsx::abrir(d / ("vuelta/" + nombre));
    return libro::xlsx::filas(lib, "Panel", 1, 17);
  };
  auto suma = [](const json& filas, const std::function<double(const json&)>& f) {
    double s = 0;
    for (const json& x : filas) s += f(x);
    return s;
  };
  // Entries in bolivares (A8): the sample's and every copy's.
  const json& mov = e_caja["hojas"]["Movimientos"];
  double entradas = suma(mov, [](const json& f) { return f["tipo"] == "Entrada" ? f["monto_bs"].get<double>() : 0.0; });
  EXPECT_NEAR(celda(panel("caja.xlsx"), 8, 0).get<double>(), entradas, 1e-6);
  // Invoiced (A13) and still owed (A8).
  const json& fac = e_cuentas["hojas"]["Facturas"];
  double facturado = suma(fac, [](const json& f) { return f["monto_usd"].get<double>(); });
  double abonado = suma(fac, [](const json& f) { return f["abonado_usd"].get<double>(); });
  auto pc = panel("cuentas.xlsx");
  EXPECT_NEAR(celda(pc, 13, 0).get<double>(), facturado, 1e-6);
  EXPECT_NEAR(celda(pc, 8, 0).get<double>(), facturado - abonado, 1e-6);
  // Products (A8) and units (D8).
  const json& prod = e_inv["hojas"]["Productos"];
  auto pi = panel("inv.xlsx");
  EXPECT_EQ(celda(pi, 8, 0), static_cast<std::int64_t>(prod.size()));
  EXPECT_EQ(celda(pi, 8, 3), static_cast<std::int64_t>(suma(prod, [](const json& f) { return f["existencia"].get<double>(); })));
}

// LibreOffice opens a workbook whose texts hold characters that XML cannot
// hold as they are (written in the _xHHHH_ form) and whose sheet names read
// as a number or a cell, and its copy reads back the same texts.
TEST(LibreOffice, AbreTextosEscapadosYNombresQueParecenCeldas) {
  prueba::Carpeta d;
  fs::create_directories(d / "ida");
  const std::string raros = "a\x01" "b\x1F" "c\td\nf _x0041_ ñ \xF0\x9F\x98\x80";
  json man = json::parse(R"J({"nombre": "R", "hojas": [{"nombre": "2024", "cols": [{"k": "t"}]},
                            {"nombre": "R1C1", "cols": [{"k": "t"}]}], "config": [["clave", ""]],
                            "panel": {"kpis": [["K", "=LEN(Config!B4)", "entero", "p"]]}})J");
  json e = {{"config", {{"clave", raros}}}, {"hojas", {{"2024", {{{"t", raros}}}}, {"R1C1", {{{"t", "x"}}}}}}};
  ASSERT_EQ(libro::escribir(man, e, d / "ida/raros.xlsx").second, "guardado");
  convertir(d, {d / "ida/raros.xlsx"}, d / "vuelta");
  json leido = libro::leer(man, d / "vuelta/raros.xlsx");
  EXPECT_EQ(leido["hojas"]["2024"][0]["t"], raros);
  EXPECT_EQ(leido["hojas"]["R1C1"][0]["t"], "x");
  EXPECT_EQ(leido["config"]["clave"], raros);
}
