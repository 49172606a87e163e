// The Panel dashboard: value cells, KPI cards, blocks, the generated week and
// the charts.
#include <gtest/gtest.h>

#include "comun/fechas.h"
#include "libro/libro.h"
#include "libro/panel.h"
#include "carpeta_prueba.h"
#include "libro_prueba.h"

namespace {

using prueba::celda;

TEST(Panel, PruebaDeNumeroDeLasCeldasDeValor) {
  const std::vector<std::pair<json, json>> casos = {
      {"36.50", 36.5}, {"36,50", "36,50"}, {"5-3", "5-3"}, {"7.", 7.0}, {".5", 0.5}, {"-3.5", -3.5},
      {"12", 12.0}, {"+12", "+12"}, {"1e3", "1e3"}, {" 12", " 12"}, {"", ""}, {"abc", "abc"},
      {"1.2.3", "1.2.3"}, {"-", "-"}, {".", "."}, {7, 7}, {2.5, 2.5}, {true, true}};
  for (auto& [v, esperado] : casos) EXPECT_EQ(libro::numero_de_panel(v), esperado) << v.dump();
}

TEST(Panel, SemanaDeSieteDias) {
  auto s = libro::semana7("2025-01-07", "=SUMIFS(V!B:B,V!A:A,{fecha})+COUNTIF(V!A:A,{fecha})");
  std::vector<std::string> etiquetas;
  for (auto& [e, v] : s) etiquetas.push_back(e);
  EXPECT_EQ(etiquetas, (std::vector<std::string>{"Mie 01", "Jue 02", "Vie 03", "Sab 04", "Dom 05", "Lun 06", "Mar 07"}));
  EXPECT_EQ(s[0].second, "=SUMIFS(V!B:B,V!A:A,\"2025-01-01\")+COUNTIF(V!A:A,\"2025-01-01\")");
  // An end date that is no exact ISO date ends the week today.
  for (std::string fin : {"07/01/2025", "", "2025-02-30", "2025-1-7"})
    EXPECT_EQ(libro::semana7(fin, "{fecha}").back().second, "\"" + comun::hoy() + "\"") << fin;
}

json manifiesto_con_panel() {
  json m = prueba::manifiesto_ventas();
  m["color"] = {"#102030", "##A0B0C0"};
  m["sub"] = "Resumen";
  m["panel"] = json::parse(R"J({
    "celdas": [["Tasa", "tasa_bcv", 4, 1, "bs"], ["Coma", "coma", 4, 4], ["Falta", "nada", 4, 7, "xx"]],
    "celda": ["ignorada", "tasa_bcv"],
    "kpis": [["K1", "=SUM(Ventas!B4:B100)", "bs", "pie 1"], ["K2", 5, "entero", "pie 2"], ["K3", "=", "xx", "p"],
             ["K4", "texto", "usd", "p"], ["K5", "=1", "num", "p"], ["K6", "=2", "bs", "p", "extra"], ["K7", "=3", "bs", "p"]],
    "bloques": [
      {"col": 1, "fila": 16, "titulo": "Por tipo", "formato": "usd",
       "filas": [["a", 1], ["b", "=2"], ["c", 3], ["d", 4], ["e", 5], ["f", 6], ["g", 7], ["h", 8]],
       "grafico": {"tipo": "dona", "titulo": "Reparto", "ancla": "D16"}},
      {"col": 11, "fila": 16, "titulo": "Semana", "generar": "semana7", "desde": "dia",
       "formula": "=SUMIFS(Ventas!B:B,Ventas!A:A,{fecha})", "filas": [["x", 1]],
       "grafico": {"tipo": "barras", "titulo": "Ventas de la semana", "ancla": "k26"}}]
  })J");
  return m;
}

TEST(Panel, CeldasTarjetasBloquesYFrases) {
  prueba::Carpeta d;
  json man = manifiesto_con_panel();
  json e = libro::semilla(man);
  e["config"]["tasa_bcv"] = "36.50";
  e["config"]["coma"] = "36,50";
  e["config"]["dia"] = "2025-01-07";
  ASSERT_TRUE(libro::escribir(man, e, d / "p.xlsx").first);
  const std::string r = d / "p.xlsx";

  // Band, background and sheet settings.
  EXPECT_EQ(celda(r, "Panel", "A1").valor, "VENTAS DEL DÍA");
  EXPECT_EQ(celda(r, "Panel", "Q2").relleno, "102030");
  EXPECT_EQ(celda(r, "Panel", "A2").valor, "Resumen");
  EXPECT_EQ(celda(r, "Panel", "Q49").relleno, "0E0E18");
  std::string xml = prueba::parte(r, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("showGridLines=\"0\""), std::string::npos);
  EXPECT_NE(xml.find("<tabColor rgb=\"FFA0B0C0\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<col min=\"17\" max=\"17\" width=\"12"), std::string::npos);

  // Value cells: `celdas` wins over `celda`; the number test; the formats.
  auto b4 = celda(r, "Panel", "B4");
  EXPECT_EQ(celda(r, "Panel", "A4").valor, "Tasa");
  EXPECT_EQ(b4.tipo, "");
  EXPECT_EQ(b4.valor, "36.5");
  EXPECT_EQ(b4.formato, "\"Bs \"#,##0.00");
  EXPECT_EQ(b4.fuente, "A0B0C0");
  EXPECT_EQ(b4.relleno, "191926");
  EXPECT_EQ(b4.horizontal, "center");
  auto e4 = celda(r, "Panel", "E4");
  EXPECT_EQ(e4.tipo, "inlineStr");
  EXPECT_EQ(e4.valor, "36,50");
  EXPECT_EQ(e4.formato, "");
  auto h4 = celda(r, "Panel", "H4");  // missing key: no value, card fill, `num` format
  EXPECT_TRUE(h4.existe);
  EXPECT_FALSE(h4.tiene_v);
  EXPECT_EQ(h4.relleno, "191926");
  EXPECT_EQ(h4.formato, "#,##0.00");

  // Six KPI cards at A, D, G of rows 6 and 11; the seventh is not drawn.
  const std::vector<std::pair<std::string, long>> sitios = {{"A", 6}, {"D", 6}, {"G", 6}, {"A", 11}, {"D", 11}, {"G", 11}};
  for (size_t i = 0; i < sitios.size(); ++i) {
    auto [c, f] = sitios[i];
    SCOPED_TRACE(c + std::to_string(f));
    EXPECT_EQ(celda(r, "Panel", c + std::to_string(f)).relleno, "A0B0C0");
    EXPECT_EQ(celda(r, "Panel", c + std::to_string(f + 1)).valor, "K" + std::to_string(i + 1));
    EXPECT_EQ(celda(r, "Panel", c + std::to_string(f + 1)).sangria, 1);
    EXPECT_EQ(celda(r, "Panel", c + std::to_string(f + 3)).fuente, "A9A9C2");
    char derecha = static_cast<char>(c[0] + 1);
    EXPECT_EQ(celda(r, "Panel", std::string(1, derecha) + std::to_string(f + 2)).relleno, "191926");
    EXPECT_FALSE(celda(r, "Panel", std::string(1, derecha) + std::to_string(f + 2)).tiene_v);
  }
  EXPECT_EQ(xml.find("<t>K7</t>"), std::string::npos);
  EXPECT_NE(xml.find("<t>K6</t>"), std::string::npos);
  auto a8 = celda(r, "Panel", "A8");
  EXPECT_TRUE(a8.formula);
  EXPECT_EQ(a8.formula_texto, "SUM(Ventas!B4:B100)");
  EXPECT_EQ(a8.valor, "");  // stored without a result
  EXPECT_EQ(a8.formato, "\"Bs \"#,##0.00");
  EXPECT_EQ(a8.tam, 20);
  EXPECT_EQ(celda(r, "Panel", "D8").valor, "5");
  EXPECT_EQ(celda(r, "Panel", "G8").valor, "=");  // one character: text
  EXPECT_EQ(celda(r, "Panel", "G8").formato, "#,##0.00");
  EXPECT_EQ(celda(r, "Panel", "A13").tipo, "inlineStr");
  EXPECT_NE(xml.find("<row r=\"6\" ht=\"4\" customHeight=\"1\">"), std::string::npos);
  EXPECT_NE(xml.find("<row r=\"8\" ht=\"27\" customHeight=\"1\">"), std::string::npos);
  // The KPI value spans both columns of its card, so a large amount never shows "###".
  for (const char* union_ : {"A8:B8", "D8:E8", "G8:H8", "A13:B13", "D13:E13", "G13:H13"})
    EXPECT_NE(xml.find(std::string("<mergeCell ref=\"") + union_ + "\"/>"), std::string::npos) << union_;

  // Blocks: rows below the title, values in the next column with the block's
  // format; the generated week ends on the configured day.
  EXPECT_EQ(celda(r, "Panel", "A16").valor, "Por tipo");
  EXPECT_EQ(celda(r, "Panel", "A17").valor, "a");
  EXPECT_EQ(celda(r, "Panel", "A17").fuente, "E6E6F0");
  EXPECT_EQ(celda(r, "Panel", "B17").formato, "\"$\"#,##0.00");
  EXPECT_EQ(celda(r, "Panel", "B18").formula_texto, "2");
  EXPECT_EQ(celda(r, "Panel", "K17").valor, "Mie 01");
  EXPECT_EQ(celda(r, "Panel", "K23").valor, "Mar 07");
  EXPECT_EQ(celda(r, "Panel", "L23").formula_texto, "SUMIFS(Ventas!B:B,Ventas!A:A,\"2025-01-07\")");
  EXPECT_EQ(celda(r, "Panel", "L23").formato, "\"Bs \"#,##0.00");

  EXPECT_EQ(celda(r, "Panel", "A42").valor,
            "El programa escribe las hojas de datos. Este Panel se rehace a partir de ellas.");
  EXPECT_EQ(celda(r, "Panel", "A43").valor, "Tambien funciona sin el programa: es un Excel normal, con sus formulas.");
}

TEST(Panel, GraficosVestidosYAnclados) {
  prueba::Carpeta d;
  json man = manifiesto_con_panel();
  ASSERT_TRUE(libro::escribir(man, libro::semilla(man), d / "p.xlsx").first);
  const std::string r = d / "p.xlsx";
  std::string dona = prueba::parte(r, "xl/charts/chart1.xml");
  std::string barras = prueba::parte(r, "xl/charts/chart2.xml");
  ASSERT_FALSE(dona.empty());
  ASSERT_FALSE(barras.empty());
  EXPECT_NE(dona.find("<c:holeSize val=\"58\"/>"), std::string::npos);
  EXPECT_NE(dona.find("<c:f>Panel!$B$17:$B$24</c:f>"), std::string::npos);
  EXPECT_NE(dona.find("<c:f>Panel!$A$17:$A$24</c:f>"), std::string::npos);
  // Points 7 and 8 take the colours of points 1 and 2.
  std::vector<std::string> colores;
  for (size_t p = dona.find("<c:dPt>"); p != std::string::npos; p = dona.find("<c:dPt>", p + 1)) {
    size_t c = dona.find("<a:srgbClr val=\"", p);
    colores.push_back(dona.substr(c + 16, 6));
  }
  EXPECT_EQ(colores, (std::vector<std::string>{"65A30D", "0EA5A0", "0284C7", "D97706", "6366F1", "DB2777", "65A30D", "0EA5A0"}));
  EXPECT_NE(dona.find("w=\"19050\""), std::string::npos);
  EXPECT_NE(dona.find("<c:showPercent val=\"1\"/>"), std::string::npos);
  EXPECT_EQ(dona.find("<c:showVal val=\"1\"/>"), std::string::npos);
  EXPECT_NE(dona.find("<c:legendPos val=\"b\"/>"), std::string::npos);
  EXPECT_EQ(dona.find("<c:valAx>"), std::string::npos);
  // The column chart: default colour, no legend, gap 55, dressed axes.
  EXPECT_NE(barras.find("<c:barDir val=\"col\"/>"), std::string::npos);
  EXPECT_NE(barras.find("<c:grouping val=\"clustered\"/>"), std::string::npos);
  EXPECT_NE(barras.find("<c:gapWidth val=\"55\"/>"), std::string::npos);
  EXPECT_NE(barras.find("<a:srgbClr val=\"DB2777\"/>"), std::string::npos);
  EXPECT_EQ(barras.find("<c:legend>"), std::string::npos);
  EXPECT_NE(barras.find("<c:majorTickMark val=\"none\"/>"), std::string::npos);
  EXPECT_NE(barras.find("<c:majorGridlines>"), std::string::npos);
  EXPECT_NE(barras.find("<c:f>Panel!$L$17:$L$23</c:f>"), std::string::npos);
  for (const std::string* x : {&dona, &barras}) {
    EXPECT_NE(x->find("sz=\"1100\" b=\"1\""), std::string::npos);  // title 11 pt bold
    EXPECT_NE(x->find("<a:srgbClr val=\"191926\"/>"), std::string::npos);  // chart area
  }
  // Anchored at D16 and K26 with their sizes (EMU): a two-cell anchor that
  // moves with its cell and keeps its size.
  std::string dibujo = prueba::parte(r, "xl/drawings/drawing1.xml");
  EXPECT_NE(dibujo.find("<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff>"
                        "<xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff>"),
            std::string::npos);
  EXPECT_NE(dibujo.find("<xdr:from><xdr:col>10</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>25</xdr:row>"),
            std::string::npos);
}

TEST(Panel, CeldaSolaYPanelSoloConBloques) {
  prueba::Carpeta d;
  json man = prueba::manifiesto_ventas();
  man["panel"] = json::parse(R"({"celdas": [], "celda": ["Negocio", "negocio"]})");
  json e = libro::semilla(man);
  e["config"]["negocio"] = "12";
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  EXPECT_EQ(celda(d / "a.xlsx", "Panel", "A4").valor, "Negocio");
  EXPECT_EQ(celda(d / "a.xlsx", "Panel", "B4").valor, "12");
  EXPECT_EQ(celda(d / "a.xlsx", "Panel", "B4").formato, "");

  man["panel"] = json::parse(R"({"bloques": [{"col": 1, "fila": 5, "titulo": "Vacio",
                                 "grafico": {"tipo": "dona", "titulo": "Nada", "ancla": "A20"}}]})");
  ASSERT_TRUE(libro::escribir(man, e, d / "b.xlsx").first);
  EXPECT_EQ(celda(d / "b.xlsx", "Panel", "A5").valor, "Vacio");
  EXPECT_EQ(celda(d / "b.xlsx", "Panel", "A4").relleno, "0E0E18");
  EXPECT_EQ(celda(d / "b.xlsx", "Panel", "A43").fuente, "A9A9C2");
  EXPECT_FALSE(prueba::parte(d / "b.xlsx", "xl/charts/chart1.xml").empty());
}

// Values the manifest rules count as absent: the empty text for `panel` and
// `editable`, null for a chart's `titulo`.
TEST(Panel, TextoVacioYNuloCuentanComoAusentes) {
  prueba::Carpeta d;
  json man = prueba::manifiesto_ventas();
  man["panel"] = "";
  man["hojas"][0]["cols"][5]["editable"] = "";
  json e = libro::semilla(man);
  e["hojas"]["Ventas"] = json::array({{{"monto", 1}, {"nota", "x"}}});
  ASSERT_TRUE(libro::escribir(man, e, d / "a.xlsx").first);
  std::vector<std::string> hojas;
  for (auto& [n, p] : prueba::hojas_de(d / "a.xlsx")) hojas.push_back(n);
  EXPECT_EQ(hojas, (std::vector<std::string>{"Ventas", "Gastos", "Config"}));
  EXPECT_EQ(celda(d / "a.xlsx", "Ventas", "B4").relleno, "FFFFFF");
  EXPECT_EQ(celda(d / "a.xlsx", "Ventas", "F4").relleno, "");

  for (json titulo : {json("Nada"), json(nullptr)}) {
    man["panel"] = {{"bloques", {{{"col", 1}, {"fila", 5}, {"titulo", "B"},
                                  {"grafico", {{"tipo", "dona"}, {"titulo", titulo}, {"ancla", "A20"}}}}}}};
    ASSERT_TRUE(libro::escribir(man, e, d / "b.xlsx").first);
    std::string g = prueba::parte(d / "b.xlsx", "xl/charts/chart1.xml");
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.find("<c:title>") != std::string::npos, titulo.is_string()) << titulo;
    EXPECT_EQ(g.find("<c:autoTitleDeleted val=\"1\"/>") != std::string::npos, titulo.is_null()) << titulo;
    EXPECT_EQ(g.find("null"), std::string::npos);
  }
}

}  // namespace

namespace {

// The page setup of each sheet as "paperSize orientation fitToWidth fitToHeight
// fitToPage", and the workbook's print names (name@sheet -> range).
struct Impresion {
  std::map<std::string, std::string> pagina;
  std::map<std::string, std::string> nombres;
};

Impresion impresion(const std::string& r) {
  Impresion out;
  for (auto& [hoja, parte] : prueba::hojas_de(r)) {
    pugi::xml_document x;
    std::string t = prueba::parte(r, parte);
    x.load_string(t.c_str());
    auto ps = x.document_element().child("pageSetup");
    auto pr = x.document_element().child("sheetPr").child("pageSetUpPr");
    out.pagina[hoja] = std::string(ps.attribute("paperSize").value()) + " " + ps.attribute("orientation").value() +
                       " " + ps.attribute("fitToWidth").as_string("1") + " " +
                       ps.attribute("fitToHeight").as_string("1") + " " + pr.attribute("fitToPage").value();
  }
  pugi::xml_document wb;
  std::string t = prueba::parte(r, "xl/workbook.xml");
  wb.load_string(t.c_str());
  for (auto n : wb.document_element().child("definedNames").children("definedName"))
    out.nombres[std::string(n.attribute("name").value()) + "@" + n.attribute("localSheetId").value()] = n.child_value();
  return out;
}

}  // namespace

TEST(Impresion, CartaPorHojaYAreaDelPanelConSusGraficos) {
  prueba::Carpeta d;
  json man = manifiesto_con_panel();
  ASSERT_TRUE(libro::escribir(man, libro::semilla(man), d / "p.xlsx").first);
  Impresion i = impresion(d / "p.xlsx");
  // Data sheets: landscape, one page wide, as tall as needed; Config and the
  // Panel on one page, the Panel landscape.
  EXPECT_EQ(i.pagina["Panel"], "1 landscape 1 1 1");
  EXPECT_EQ(i.pagina["Ventas"], "1 landscape 1 0 1");
  EXPECT_EQ(i.pagina["Gastos"], "1 landscape 1 0 1");
  EXPECT_EQ(i.pagina["Config"], "1 portrait 1 1 1");
  EXPECT_EQ(i.nombres["_xlnm.Print_Titles@1"], "'Ventas'!$1:$3");
  EXPECT_EQ(i.nombres["_xlnm.Print_Titles@2"], "'Gastos'!$1:$3");
  EXPECT_EQ(i.nombres["_xlnm.Print_Area@0"], "'Panel'!$A$1:$Q$49");

  // A chart anchored past the background widens and lengthens the area: 567
  // by 287 pixels from T60 over 64-pixel columns and 20-pixel rows.
  man["panel"]["bloques"][1]["grafico"]["ancla"] = "T60";
  ASSERT_TRUE(libro::escribir(man, libro::semilla(man), d / "q.xlsx").first);
  EXPECT_EQ(impresion(d / "q.xlsx").nombres["_xlnm.Print_Area@0"], "'Panel'!$A$1:$AB$74");
  // So does a block placed below it.
  man["panel"]["bloques"][0]["fila"] = 90;
  man["panel"]["bloques"][0]["grafico"]["ancla"] = "D16";
  ASSERT_TRUE(libro::escribir(man, libro::semilla(man), d / "s.xlsx").first);
  EXPECT_EQ(impresion(d / "s.xlsx").nombres["_xlnm.Print_Area@0"], "'Panel'!$A$1:$AB$98");
}
