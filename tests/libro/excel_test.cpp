// Workbooks that Excel opens without repairing them: every part well-formed
// XML with no character XML cannot hold, texts within Excel's limits counted
// as Excel counts them, sheet names quoted where Excel would read them as a
// number or a cell, chart titles as text, Panel formulas within Excel's limits,
// and numbers that read back exactly.
#include <gtest/gtest.h>

#include <charconv>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

#include "libro/comprobar.h"
#include "libro/libro.h"
#include "libro/numeros_exactos.h"
#include "libro/texto_xml.h"
#include "libro/xlsx.h"
#include "carpeta_prueba.h"
#include "libro_prueba.h"
#include "numeros_prueba.h"

namespace {

// U+FFFE and U+FFFF in UTF-8, two code points that XML 1.0 excludes. The emoji takes four bytes
// here but two UTF-16 units, so byte, character and Excel counts all differ for it.
const std::string FFFE = "\xEF\xBF\xBE", FFFF = "\xEF\xBF\xBF", EMOJI = "\xF0\x9F\x98\x80";  // U+1F600

// The string constructor that takes a count repeats a single char, which cannot build runs of
// characters that take several bytes, such as "ñ" or the emoji.
std::string repetir(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Every part parses as XML, and none holds, raw or as a character reference,
// a character that XML 1.0 cannot hold.
void partes_validas(const std::string& ruta) {
  // Matches references by hexadecimal or decimal number, with leading zeros allowed. Tab, line
  // feed and carriage return are left out because XML permits them: "&#x1F;" and "&#31;" match,
  // "&#xD;" and "&#13;" do not.
  static const std::regex referencia(R"(&#(x0*([0-8bBcCeEfF]|1[0-9a-fA-F]|[fF]{3}[eEfF])|0*([0-8]|1[124-9]|2[0-9]|3[01]|6553[45]));)");
  int partes = 0;
  for (const auto& n : prueba::entradas(ruta)) {
    SCOPED_TRACE(n);
    std::string x = prueba::parte(ruta, n);
    ++partes;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(x.data(), x.size(), pugi::parse_default | pugi::parse_declaration)) << "no es XML";
    for (size_t i = 0; i < x.size(); ++i) {
      // Without the cast, bytes of 0x80 and above could be negative and accented letters would be
      // taken for control characters.
      unsigned char c = static_cast<unsigned char>(x[i]);
      EXPECT_FALSE(c < 0x20 && c != '\t' && c != '\n' && c != '\r') << "carácter de control " << int(c) << " en " << i;
    }
    EXPECT_EQ(x.find(FFFE), std::string::npos);
    EXPECT_EQ(x.find(FFFF), std::string::npos);
    EXPECT_FALSE(std::regex_search(x, referencia));
  }
  // A listing that came back empty would pass the loop without checking anything; the minimum
  // count rules that out.
  EXPECT_GE(partes, 10);
}

// The defined names of a workbook, "name@sheet" to its text.
std::map<std::string, std::string> nombres_definidos(const std::string& ruta) {
  // Each sheet has its own print titles under the same defined name, so the name alone cannot be
  // the key. The localSheetId, the sheet's position counted from zero, is added to tell them
  // apart.
  pugi::xml_document wb;
  std::string t = prueba::parte(ruta, "xl/workbook.xml");
  wb.load_string(t.c_str());
  std::map<std::string, std::string> out;
  for (auto n : wb.document_element().child("definedNames").children("definedName"))
    out[std::string(n.attribute("name").value()) + "@" + n.attribute("localSheetId").value()] = n.child_value();
  return out;
}

// Puts forbidden characters in the places a manifest or a state can bring text from, then checks
// the result twice: the parts as XML, and the texts as read back through the library.
TEST(Excel, TextosConCaracteresQueXmlNoAdmiteYNombresQueParecenCeldas) {
  prueba::Carpeta d;
  // The literal is split after \x01 because a hexadecimal escape takes as many digits as follow,
  // and the "b" would become part of it. "_x0041_" is plain text that looks like an escape and
  // must not come back as "A".
  const std::string raros = "a\x01" "b\x1F" "c\rd\te\nf" + FFFE + "g" + FFFF + "_x0041_h" + EMOJI;
  // The raw string has its own delimiter J because the KPI formula contains a parenthesis followed
  // by a quote, which would end an ordinary one.
  json man = json::parse(R"J({
    "nombre": "Raros",
    "hojas": [{"nombre": "2024", "titulo": "T\u00ed\u0002tulo\uffff", "cols": [{"k": "t"}, {"k": "n", "tipo": "num"}]},
              {"nombre": "A1", "cols": [{"k": "t"}]}, {"nombre": "R1C1", "cols": [{"k": "t"}]},
              {"nombre": "O'Brien", "cols": [{"k": "t"}]}],
    "config": [["cla\u0003ve\ufffe", "v"]],
    "panel": {
      "kpis": [["K\u0004", "=LEN(\"a\u0005b\uffff\")", "entero", "pie\u0006"]],
      "bloques": [
        {"col": 1, "fila": 16, "titulo": "Bloque\u0007", "filas": [["x\b", 1], ["y", "=2"]],
         "grafico": {"tipo": "dona", "titulo": "=Total\u000b\ufffe", "ancla": "D16"}},
        {"col": 11, "fila": 16, "titulo": "B", "filas": [["z", 3]],
         "grafico": {"tipo": "columnas", "titulo": "=A1", "ancla": "K26"}}]}
  })J");
  json e = {{"config", {{"cla\x03ve" + FFFE, "valor\x0C" + FFFF}, {"otra", raros}}},
            {"hojas", {{"2024", {{{"t", raros}, {"n", 1.5}}}}, {"A1", {{{"t", "x"}}}}, {"R1C1", {{{"t", "y"}}}},
                       {"O'Brien", {{{"t", "z"}}}}}}};
  const std::string r = d / "r.xlsx";
  ASSERT_EQ(libro::escribir(man, e, r), std::make_pair(true, std::string("guardado")));
  partes_validas(r);

  // Cell texts, band titles, configuration keys and values read back whole.
  json leido = libro::leer(man, r);
  EXPECT_EQ(leido["hojas"]["2024"][0]["t"], raros);
  EXPECT_EQ(leido["config"]["cla\x03ve" + FFFE], "valor\x0C" + FFFF);
  EXPECT_EQ(leido["config"]["otra"], raros);
  auto lib = libro::xlsx::abrir(r);
  EXPECT_EQ(libro::xlsx::filas(lib, "2024", 1, 1).at(0).celdas.at(0), "Tí\x02tulo" + FFFF);
  // The KPI takes three rows from row 7: label, formula and foot. Index 0 is therefore the label
  // and index 2 the foot.
  auto panel = libro::xlsx::filas(lib, "Panel", 7, 1);
  EXPECT_EQ(panel.at(0).celdas.at(0), "K\x04");
  EXPECT_EQ(panel.at(2).celdas.at(0), "pie\x06");

  // A formula keeps its characters in the escaped form.
  EXPECT_NE(prueba::celda(r, "Panel", "A8").formula_texto.find("LEN(\"a_x0005_b_xFFFF_\")"), std::string::npos)
      << prueba::celda(r, "Panel", "A8").formula_texto;

  // Names that read as a number or a cell are quoted in the print titles.
  auto nombres = nombres_definidos(r);
  // The Panel is sheet 0, so the manifest's sheets start at 1. Rows 1 to 3 are the band and the
  // header, repeated on each printed page. An apostrophe inside a quoted name is doubled, as in
  // 'O''Brien'.
  EXPECT_EQ(nombres["_xlnm.Print_Titles@1"], "'2024'!$1:$3");
  EXPECT_EQ(nombres["_xlnm.Print_Titles@2"], "'A1'!$1:$3");
  EXPECT_EQ(nombres["_xlnm.Print_Titles@3"], "'R1C1'!$1:$3");
  EXPECT_EQ(nombres["_xlnm.Print_Titles@4"], "'O''Brien'!$1:$3");

  // A chart title that begins with "=" is text, not a reference; what XML
  // cannot hold is left out of it.
  std::string graficos = prueba::parte(r, "xl/charts/chart1.xml") + prueba::parte(r, "xl/charts/chart2.xml");
  EXPECT_NE(graficos.find("<a:t>=Total</a:t>"), std::string::npos);
  EXPECT_NE(graficos.find("<a:t>=A1</a:t>"), std::string::npos);
  pugi::xml_document g;
  std::string g1 = prueba::parte(r, "xl/charts/chart1.xml");
  g.load_string(g1.c_str());
  // A strRef would make the chart take its title from a cell. The query compares local names
  // because pugixml does not resolve namespaces and the prefix is just part of the tag name.
  EXPECT_FALSE(g.select_node("//*[local-name()='title']//*[local-name()='strRef']"));
}

// A text over the limit does not fail the save: it returns true, stores the shortened text and
// names the place in the message instead of the plain "guardado".
TEST(Excel, TextosLargosSeCortanComoCuentaExcelYElGuardadoLoDice) {
  prueba::Carpeta d;
  json man = json::parse(R"({"hojas": [{"nombre": "H", "cols": [{"k": "a"}, {"k": "t"}]}], "config": [["c", ""]]})");
  struct Caso {
    std::string texto, leido;
    bool cortado;
  } casos[] = {
      {std::string(32767, 'a'), std::string(32767, 'a'), false},
      {std::string(32768, 'a'), std::string(32767, 'a'), true},
      // 16,384 emoji are 32,768 UTF-16 units; the cut never splits one.
      {repetir(EMOJI, 16384), repetir(EMOJI, 16383), true},
      {std::string(32766, 'a') + EMOJI, std::string(32766, 'a'), true},
      {std::string(32765, 'a') + EMOJI, std::string(32765, 'a') + EMOJI, false},
      // Escaped characters count as one in the file's text.
      {FFFE + std::string(32766, 'a'), FFFE + std::string(32760, 'a'), true},
      {std::string(32766, 'a') + "\x01", std::string(32766, 'a') + "\x01", false},
  };
  // The limit is 32,767 UTF-16 units. 16,383 emoji take 32,766, and one more would need two units
  // where one is left. U+FFFE takes the seven characters of "_xFFFE_", so 32,760 letters fit after
  // it, whereas the final \x01 counts as one and nothing is cut.
  for (const auto& c : casos) {
    SCOPED_TRACE(libro::unidades_utf16(c.texto));
    json e = {{"config", {{"c", "x"}}}, {"hojas", {{"H", {{{"a", "x"}, {"t", c.texto}}}}}}};
    auto res = libro::escribir(man, e, d / "l.xlsx");
    EXPECT_TRUE(res.first);
    if (c.cortado) {
      EXPECT_NE(res.second, "guardado");
      // The message gives the row as the user sees it in Excel, 4 for the first data row, and the
      // column by its key.
      EXPECT_NE(res.second.find("hoja «H», fila 4, columna «t»"), std::string::npos) << res.second;
    } else {
      EXPECT_EQ(res.second, "guardado");
    }
    EXPECT_EQ(libro::leer(man, d / "l.xlsx")["hojas"]["H"][0]["t"], c.leido);
  }

  // A configuration value.
  json e = {{"config", {{"c", std::string(40000, 'c')}}}, {"hojas", {{"H", {{{"a", "x"}}}}}}};
  auto res = libro::escribir(man, e, d / "m.xlsx");
  EXPECT_TRUE(res.first);
  EXPECT_NE(res.second.find("Config, clave «c»"), std::string::npos) << res.second;
  EXPECT_EQ(libro::leer(man, d / "m.xlsx")["config"]["c"], std::string(32767, 'c'));

  // A band title and many cells at once: the first few are named.
  e = {{"config", json::object()}, {"hojas", {{"H", json::array()}}}};
  // Five long cells and the long title make six cuts. The message names three of them, the title
  // first, and counts the other three.
  for (int i = 0; i < 5; ++i) e["hojas"]["H"].push_back({{"a", std::string(33000, 'a')}});
  man["hojas"][0]["titulo"] = std::string(33000, 't');
  res = libro::escribir(man, e, d / "m.xlsx");
  EXPECT_TRUE(res.first);
  EXPECT_NE(res.second.find("hoja «H», fila 1, columna A; hoja «H», fila 4, columna «a»; hoja «H», fila 5, columna «a» y 3 celdas más"),
            std::string::npos) << res.second;
}

// Each list is judged as a whole, since a name may be fine alone and clash with another one.
// "PANEL" fails even by itself because it is reserved whatever its case.
TEST(Excel, NombresDeHojaComoLosCuentaExcel) {
  struct Caso {
    std::vector<std::string> nombres;
    const char* fallo;  // "" when they serve
  } casos[] = {
      {{std::string(31, 'a'), repetir("ñ", 31), repetir(EMOJI, 15) + "a"}, ""},
      {{std::string(32, 'a')}, "de 1 a 31 caracteres"},
      {{repetir(EMOJI, 16)}, "de 1 a 31 caracteres"},  // 32 UTF-16 units
      {{""}, "de 1 a 31 caracteres"},
      {{"a\x01"}, "caracteres de control"},
      {{"a\tb"}, "caracteres de control"},
      {{"a" + FFFE}, "caracteres de control"},
      {{"a:b"}, "lleva alguno de"},
      {{"'a"}, "apóstrofo"},
      {{"Ventas", "ventas"}, "repetido o es reservado"},
      {{"PANEL"}, "repetido o es reservado"},
      {{"a\xFF"}, "UTF-8"},
  };
  // An empty answer means the names serve. The first case sits exactly at the limit of 31 units:
  // 31 "ñ" are 62 bytes but 31 units, and 15 emoji plus a letter are 30 + 1.
  for (const auto& c : casos) {
    std::string f = libro::fallo_de_nombres(c.nombres);
    if (std::string(c.fallo).empty()) EXPECT_EQ(f, "") << c.nombres[0];
    else EXPECT_NE(f.find(c.fallo), std::string::npos) << c.nombres[0] << " -> " << f;
  }
  // The write refuses them before touching any file.
  prueba::Carpeta d;
  json man = {{"hojas", {{{"nombre", repetir(EMOJI, 16)}, {"cols", json::array()}}}}};
  // 16 emoji are only 16 characters to a reader but 32 units to Excel, so the write throws,
  // leaving neither a workbook nor a temporary file.
  EXPECT_THROW(libro::escribir(man, {{"config", json::object()}, {"hojas", json::object()}}, d / "n.xlsx"),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(d / "n.xlsx"));
  EXPECT_FALSE(std::filesystem::exists(d / "n.xlsx.tmp"));
}

TEST(Excel, FormulasDelPanelDentroDeLosLimitesDeExcel) {
  // Puts the given formula after "posicion" harmless KPIs, so the same faulty formula can be tried
  // in a place that is drawn and in one that is not.
  auto con_kpi = [](const json& formula, size_t posicion = 0) {
    json kpis = json::array();
    for (size_t i = 0; i < posicion; ++i) kpis.push_back({"K", "=1", "num", "p"});
    kpis.push_back({"Largo", formula, "num", "p"});
    return json{{"nombre", "N"}, {"panel", {{"kpis", kpis}}}};
  };
  auto con_bloque = [](const json& bloque) {
    json man = {{"nombre", "N"}, {"panel", json::object()}};
    // json::array keeps the block inside a list of one. With bare braces the library may take the
    // block itself as the value, and "bloques" would be an object.
    man["panel"]["bloques"] = json::array({bloque});
    return man;
  };
  const std::string literal_255 = "=LEN(\"" + std::string(255, 'x') + "\")";
  const std::string literal_256 = "=LEN(\"" + std::string(256, 'x') + "\")";
  // A doubled quote inside a literal stands for one character, so this one counts 250 + 5 = 255
  // and is accepted although it is written with 260.
  const std::string comillas = "=LEN(\"" + std::string(250, 'x') + "\"\"\"\"\"\"\"\"\"\"\")";  // 255 with 5 doubled quotes
  struct Caso {
    json man;
    const char* fallo;
  } casos[] = {
      {con_kpi("=" + std::string(8191, '1')), ""},
      {con_kpi("=" + std::string(8192, '1')), "más de 8.192 caracteres"},
      {con_kpi(literal_255), ""},
      {con_kpi(comillas), ""},
      {con_kpi(literal_256), "más de 255 caracteres"},
      {con_kpi("=LEN(\"" + repetir(EMOJI, 128) + "\")"), "más de 255 caracteres"},  // 256 UTF-16 units
      {con_kpi("texto " + std::string(9000, 'x')), ""},                             // no formula
      {con_kpi(literal_256, 6), ""},                                                // a seventh KPI is not drawn
      {con_kpi(literal_256, 5), "KPI «Largo»"},
      {con_bloque({{"titulo", "Tabla"}, {"filas", json::array({json::array({"fila uno", literal_256})})}}),
       "bloque «Tabla» (fila «fila uno»)"},
      // Each day's formula holds its date between quotes: 12 characters for "{fecha}".
      {con_bloque({{"titulo", "Sem"}, {"generar", "semana7"}, {"formula", "=" + std::string(8180, '1') + "{fecha}"}}),
       "más de 8.192"},
      {con_bloque({{"titulo", "Sem"}, {"generar", "semana7"}, {"formula", "=" + std::string(8179, '1') + "{fecha}"}}),
       ""},
  };
  // Two limits are at work: 8,192 characters for a formula with its "=", and 255 UTF-16 units for
  // a quoted text inside it. For the weekly block the length counts after the date is put in: 1 +
  // 8,179 + 12 = 8,192 passes, one digit more does not.
  for (const auto& c : casos) {
    std::string f = libro::fallo_de_panel(c.man);
    if (std::string(c.fallo).empty()) EXPECT_EQ(f, "") << c.man.dump().substr(0, 200);
    else EXPECT_NE(f.find(c.fallo), std::string::npos) << c.fallo << " -> " << f;
  }
  EXPECT_NE(libro::fallo_de_panel(con_kpi(literal_256)).find("la fórmula del KPI «Largo» del Panel"), std::string::npos);
}

TEST(Excel, NumerosVuelvenExactos) {
  prueba::Carpeta d;
  json man = json::parse(R"({"nombre": "N", "hojas": [{"nombre": "H", "cols": [{"k": "n", "tipo": "num"}]}],
                            "panel": {"celdas": [["x", "x", 4, 1]]}})");
  // Extremes and values that need 17 significant digits. With 16, 0.30000000000000004 would read
  // back as 0.3, and DBL_MAX would round up to 1.797693134862316e308, beyond what a double can
  // hold. 5e-324 is the smallest positive double.
  const std::vector<double> numeros = {DBL_MAX, -DBL_MAX, 0.30000000000000004, 0.1, 1.0 / 3, 5e-324,
                                       2.2250738585072014e-308, 1e16, 123456789012345680.0, -2.5, 36.5, 1e-5};
  json e = {{"config", {{"x", "0.30000000000000004"}}}, {"hojas", {{"H", json::array()}}}};
  for (double n : numeros) e["hojas"]["H"].push_back({{"n", n}});
  ASSERT_EQ(libro::escribir(man, e, d / "n.xlsx").second, "guardado");
  json leido = libro::leer(man, d / "n.xlsx")["hojas"]["H"];
  ASSERT_EQ(leido.size(), numeros.size());
  for (size_t i = 0; i < numeros.size(); ++i) {
    // Compares with plain equality on purpose, since a tolerance would hide the loss of the last
    // digit that is being tested.
    EXPECT_EQ(leido[i]["n"].get<double>(), numeros[i]) << i;
    EXPECT_EQ(std::signbit(leido[i]["n"].get<double>()), std::signbit(numeros[i])) << i;
  }
#ifndef _WIN32
  // The Panel comes first among the sheets, so H is at index 1.
  std::string hoja = prueba::parte(d / "n.xlsx", prueba::hojas_de(d / "n.xlsx")[1].second);
  EXPECT_NE(hoja.find("<v>1.7976931348623157e+308</v>"), std::string::npos);
  EXPECT_NE(hoja.find("<v>0.30000000000000004</v>"), std::string::npos);
  EXPECT_EQ(prueba::celda(d / "n.xlsx", "Panel", "B4").valor, "0.30000000000000004");
#else
  // The Windows writer prints with its own dtoa, not always the shortest text
  // ("0.30000000000000007"), but always text that reads back as the same number.
  std::string b4 = prueba::celda(d / "n.xlsx", "Panel", "B4").valor;
  // Starts at zero so that a text that cannot be parsed fails the comparison below. from_chars
  // does not depend on the locale's decimal mark.
  double leido_b4 = 0;
  std::from_chars(b4.data(), b4.data() + b4.size(), leido_b4);
  EXPECT_EQ(leido_b4, 0.30000000000000004) << b4;
#endif

  // The longest text here, "-1.7976931348623157e+308", has 24 characters, so 32 bytes leave room
  // for it and the final null that strtod needs.
  char buf[32];
  for (double n : numeros) {
    libro::forma_exacta(n, buf);
    EXPECT_EQ(std::strtod(buf, nullptr), n) << buf;
  }
}

TEST(Excel, MitadesUtf16EscapadasSeLeenComoUnCaracter) {
  using libro::desescapar;
  // The two halves join as 0x10000 + (0x001 << 10) + 0x005 = 0x10405. Decoded one by one they
  // would give two invalid characters instead of one.
  EXPECT_EQ(desescapar("_xD801__xDC05_"), "\xF0\x90\x90\x85");  // U+10405
  EXPECT_EQ(desescapar("a_xD83D__xDE00_b"), "a" + EMOJI + "b");
  // The hexadecimal digits of an escape are accepted in small letters too.
  EXPECT_EQ(desescapar("_xd83d__xde00_"), EMOJI);
  // A lone half is no character: it stays as written.
  EXPECT_EQ(desescapar("_xD801_"), "_xD801_");
  EXPECT_EQ(desescapar("_xDC05_"), "_xDC05_");
  // The unpaired half stays as text, but it must not swallow the escape that follows, which is
  // still turned into "A".
  EXPECT_EQ(desescapar("_xD801__x0041_"), "_xD801_A");
  // "_x005F_" is an escaped underscore. What it yields must not be scanned again, or the text
  // "_x0041_" would end up as "A".
  EXPECT_EQ(desescapar("_x005F_x0041_"), "_x0041_");

  // In a workbook another program wrote, shared and inline strings alike.
  prueba::Carpeta d;
  // Begins with a space so that it can be joined directly to a tag name.
  const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Builds a small workbook by hand, because the library's own writer would not produce these
  // split pairs. Cell A4 points to entry 0 of the shared strings and B4 carries its text inline,
  // so both ways of reading a text are covered.
  prueba::hacer_zip(d / "s.xlsx", {
      {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"r1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook" + ns + " xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
                              "\"><sheets><sheet name=\"H\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                     "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                     "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                     "</Relationships>"},
      {"xl/sharedStrings.xml", "<sst" + ns + "><si><t>x_xD801__xDC05_y</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", "<worksheet" + ns + "><sheetData><row r=\"4\"><c r=\"A4\" t=\"s\"><v>0</v></c>"
                                   "<c r=\"B4\" t=\"inlineStr\"><is><t>_xD83D__xDE00_</t></is></c></row></sheetData></worksheet>"},
  });
  // No types are given for the columns, and the values sit in row 4, where the reader expects the
  // first data row.
  json man = json::parse(R"({"hojas": [{"nombre": "H", "cols": [{"k": "a"}, {"k": "b"}]}]})");
  json r = libro::leer(man, d / "s.xlsx")["hojas"]["H"][0];
  EXPECT_EQ(r["a"], "x\xF0\x90\x90\x85y");
  EXPECT_EQ(r["b"], EMOJI);
}

}  // namespace
