// Reading workbooks into template states, and sample data.
#include <gtest/gtest.h>

#include "comun/fechas.h"
#include "libro/libro.h"
#include "libro/xlsx.h"
#include "carpeta_prueba.h"
#include "libro_prueba.h"

namespace {

using prueba::manifiesto_ventas;

// Hand-made workbook parts for the reader's own cases.
const char* TIPOS = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";

// Gives the package's `_rels/.rels` part, whose one relationship names the workbook part. Tests
// pass both "xl/workbook.xml" and "/xl/libro.xml", so the reader has to resolve a target with or
// without the leading slash. `libro` goes into the XML unescaped, so keep `&`, `<` and quotes out
// of it.
std::string rels_paquete(const std::string& libro) {
  return R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target=")" +
         libro + R"("/></Relationships>)";
}

// Seeds a state from the manifest alone, with no workbook involved. Both halves are compared
// through dump(), so key order and number kinds count as well as values.
TEST(Semilla, ConfigEjemploYFechas) {
  json e = libro::semilla(manifiesto_ventas());
  const std::string hoy = comun::hoy();
  // Manifest order first, then keys only the example gives; placeholders replaced.
  EXPECT_EQ(e["config"].dump(), json({{"negocio", "Bodega " + hoy}, {"fecha_panel", hoy}, {"iva", 16}, {"extra", "x"}}).dump());
  // Rows keep every key and their kinds; sheets the manifest lacks are ignored.
  EXPECT_EQ(e["hojas"].dump(),
            json({{"Ventas", {{{"fecha", comun::mover_dias(hoy, -1)}, {"monto", 10.5}, {"otra", true}}}},
                  {"Gastos", json::array()}})
                .dump());
}

// Each manifest breaks one requirement: no "hojas", a sheet without "nombre", and a config entry
// that holds a key but no value.
TEST(Semilla, ManifiestoSinClavesRequeridas) {
  EXPECT_THROW(libro::semilla(json::object()), std::runtime_error);
  EXPECT_THROW(libro::semilla(json::parse(R"({"hojas": [{"cols": []}]})")), std::runtime_error);
  EXPECT_THROW(libro::semilla(json::parse(R"({"hojas": [], "config": [["solo"]]})")), std::runtime_error);
  // leer needs columns and their keys as well.
  prueba::Carpeta d;
  // x.xlsx is never created, and a missing workbook is no error by itself (see
  // SinLibroDaLaSemilla), so these exceptions can come only from the manifest: first a sheet
  // without "cols", then a column without "k".
  EXPECT_THROW(libro::leer(json::parse(R"({"hojas": [{"nombre": "A"}]})"), d / "x.xlsx"), std::runtime_error);
  EXPECT_THROW(libro::leer(json::parse(R"({"hojas": [{"nombre": "A", "cols": [{"tipo": "bs"}]}]})"), d / "x.xlsx"),
               std::runtime_error);
}

// A missing file is the first-run case: leer answers with exactly what semilla gives, where a file
// that exists but is damaged makes it throw.
TEST(Leer, SinLibroDaLaSemilla) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  EXPECT_EQ(libro::leer(man, d / "datos.xlsx").dump(), libro::semilla(man).dump());
  EXPECT_FALSE(std::filesystem::exists(d / "datos.xlsx"));  // reading writes nothing
}

TEST(Leer, IdaYVueltaTipadoPorColumna) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  // Many values are of the wrong kind for their column on purpose: a number where text belongs,
  // decimal commas in texts, fractions in an integer column, keys left out. Texts that begin with
  // "=" check that they return as text and are not taken for formulas.
  json e = {{"config", {{"negocio", "  La Esquina "}, {"iva", 16}, {"tasa", 36.5}, {"nueva", "=1+1"}}},
            {"hojas",
             {{"Ventas",
               {{{"fecha", "2025-01-07"}, {"monto", "12,5"}, {"usd", 3}, {"cant", -7.9}, {"tasa", 36.5}, {"nota", 5}},
                {{"fecha", 20250108}, {"monto", 1.5}, {"cant", "3,99"}, {"nota", "=SUM(A1:A2)"}}}},
              {"Gastos", json::array()}}}};
  // escribir returns a flag and a message. ASSERT stops the test here, since reading a workbook
  // that was not written would give the seed and confuse the failures below.
  ASSERT_EQ(libro::escribir(man, e, d / "datos.xlsx"), std::make_pair(true, std::string("guardado")));
  json r = libro::leer(man, d / "datos.xlsx");
  // Config: texts, trimmed, sorted as the sheet holds them, then the manifest's
  // defaults that the sheet lacked (unchanged, placeholder kept).
  EXPECT_EQ(r["config"].dump(),
            json({{"iva", "16"}, {"negocio", "La Esquina"}, {"nueva", "=1+1"}, {"tasa", "36.5"}, {"fecha_panel", "{hoy}"}})
                .dump());
  json ventas = r["hojas"]["Ventas"];
  ASSERT_EQ(ventas.size(), 2u);
  // dump() is compared because json's == takes 3 and 3.0 as equal, and here the kind matters:
  // `usd` must be 3.0 and `cant` an integer. The text "12,5" becomes 12.5, -7.9 is cut toward zero
  // to -7, and the number 5 becomes the text "5".
  EXPECT_EQ(ventas[0].dump(),
            json({{"fecha", "2025-01-07"}, {"monto", 12.5}, {"usd", 3.0}, {"cant", -7}, {"tasa", 36.5}, {"nota", "5"}}).dump());
  // Keys the row lacked come back as 0.0 in the number columns, so every row has all the
  // manifest's columns. "3,99" is cut to 3, not rounded to 4, and the number 20250108 in `fecha`
  // becomes plain text, not a date.
  EXPECT_EQ(ventas[1].dump(),
            json({{"fecha", "20250108"}, {"monto", 1.5}, {"usd", 0.0}, {"cant", 3}, {"tasa", 0.0}, {"nota", "=SUM(A1:A2)"}})
                .dump());
  EXPECT_EQ(r["hojas"]["Gastos"], json::array());
}

TEST(Leer, TextosRarosSobrevivenLaIdaYVuelta) {
  prueba::Carpeta d;
  json man = json::parse(R"({"hojas": [{"nombre": "H", "cols": [{"k": "t"}]}]})");
  std::string largo(40000, 'a');
  // The literals are split after `\x01` and `\x1f` because a hex escape would swallow a following
  // `b` or `c`. XML 1.0 cannot hold those two characters, so they have to travel as `_xHHHH_`
  // escapes; hence texts that already look like one, such as "_x0041_", must come back as typed
  // and not as "A".
  std::vector<std::string> textos = {"a\x01" "b\x1f" "c\td\ne", "_x0041_ literal", "_x005F_ y _xZZ_", "ñandú ☃", largo};
  json filas = json::array();
  for (auto& t : textos) filas.push_back({{"t", t}});
  // The length 9 is needed: built from the bare literal, the string would end at the NUL and hold
  // just "nul".
  filas.push_back({{"t", std::string("nul\0final", 9)}});
  ASSERT_TRUE(libro::escribir(man, {{"config", json::object()}, {"hojas", {{"H", filas}}}}, d / "l.xlsx").first);
  man["hojas"][0]["cols"][0]["w"] = "ancho";  // reading does not use widths
  json r = libro::leer(man, d / "l.xlsx")["hojas"]["H"];
  ASSERT_EQ(r.size(), textos.size() + 1);
  // The bound `i + 1 < size` leaves out `largo`, the last text, which does not come back equal:
  // its 40,000 characters are cut to 32,767, as the next line checks.
  for (size_t i = 0; i + 1 < textos.size(); ++i) EXPECT_EQ(r[i]["t"], textos[i]);
  EXPECT_EQ(r[textos.size() - 1]["t"], std::string(32767, 'a'));  // the most a cell holds
  EXPECT_EQ(r.back()["t"], "nulfinal");  // NUL cannot be stored: only it is dropped
}

TEST(Leer, HojasSinFilasQuedanVaciasYConservanConfig) {
  prueba::Carpeta d;
  json man = manifiesto_ventas();
  // Blank rows, white-space rows, and a row whose value lies right of the columns.
  json e = {{"config", {{"negocio", "De la hoja"}}},
            {"hojas", {{"Ventas", {{{"fecha", "   "}, {"nota", "\u00a0"}}, json::object()}},
                       {"Gastos", {{{"concepto", ""}, {"sobra", "x"}}}}}}};
  ASSERT_TRUE(libro::escribir(man, e, d / "datos.xlsx").first);
  json leido = libro::leer(man, d / "datos.xlsx");
  // Ventas had two rows and Gastos one, and none is left: spaces and a no-break space (U+00A0)
  // count as blank, and "sobra" is no column of the manifest. The sheets still appear, as empty
  // arrays in manifest order.
  EXPECT_EQ(leido["hojas"].dump(), R"({"Ventas":[],"Gastos":[]})");
  EXPECT_EQ(leido["config"]["negocio"], "De la hoja");
  // A sheet renamed in a spreadsheet program is not found: it reads empty too.
  json otro = man;
  // Only the manifest used for reading gets the new names; the workbook below is written with the
  // old ones. Its Ventas row holds "x", so the empty result comes from the name not matching and
  // not from a blank row.
  otro["hojas"][0]["nombre"] = "Ventas2";
  otro["hojas"][1]["nombre"] = "Gastos2";
  ASSERT_TRUE(libro::escribir(man, {{"config", json::object()}, {"hojas", {{"Ventas", {{{"fecha", "x"}}}}}}}, d / "b.xlsx").first);
  EXPECT_EQ(libro::leer(otro, d / "b.xlsx")["hojas"].dump(), R"({"Ventas2":[],"Gastos2":[]})");
}

// The zip reader's English text comes after a Spanish cause and what to do.
TEST(Leer, LibroDanadoFallaSinTocarlo) {
  prueba::Carpeta d;
  // The first case is no zip at all; the second starts with the signature of a zip entry and then
  // breaks off. Its length of 10 takes in the literal's closing NUL after the nine visible bytes.
  for (std::string bytes : {std::string("no es un zip"), std::string("PK\x03\x04 roto", 10)}) {
    prueba::escribir(d / "datos.xlsx", bytes);
    try {
      libro::leer(manifiesto_ventas(), d / "datos.xlsx");
      // Reached only when leer returns normally. Without it, a reader that accepted the damaged
      // file would pass unnoticed, as the checks on the message sit in the catch.
      ADD_FAILURE() << "no falló";
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      // rfind with position 0 matches only at the start, so this is a "begins with" check. The
      // text between the parenthesis and the advice below is the zip reader's own and is left
      // unchecked.
      EXPECT_EQ(m.rfind("No se pudo leer el libro " + (d / "datos.xlsx") + ": no es un libro .xlsx o está dañado (", 0),
                0u) << m;
      EXPECT_NE(m.find("); busca una copia sana en la carpeta Respaldos"), std::string::npos) << m;
    }
    // Compares the bytes on disk after the failure: a damaged workbook must stay as it was, since
    // it may be the user's only copy.
    EXPECT_EQ(prueba::leer(d / "datos.xlsx"), bytes);
  }
  // A zip that holds no workbook.
  prueba::hacer_zip(d / "vacio.xlsx", {{"hola.txt", "x"}});
  // Here the container itself is sound, so opening the zip succeeds and the failure has to come
  // from finding no workbook inside.
  EXPECT_THROW(libro::leer(manifiesto_ventas(), d / "vacio.xlsx"), std::runtime_error);
}

// A workbook as other programs save it: rich text with phonetic runs, inline
// strings, formula results, booleans, errors, cells without `r`, dates by
// built-in and custom formats, an absolute relationship target, and Config
// rows to skip and keep.
TEST(Leer, LibroDeOtroProgramaConTodosLosTiposDeCelda) {
  prueba::Carpeta d;
  // The default namespace covers the sheet elements, and the `r` prefix is what `r:id` needs to
  // tie each sheet to its relationship.
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  std::string libro = R"(<?xml version="1.0"?><workbook )" + ns + R"(><workbookPr/><sheets>
    <sheet name="Datos" sheetId="1" r:id="rIdA"/><sheet name="Config" sheetId="2" r:id="rIdB"/></sheets></workbook>)";
  // Relative targets start from the workbook's folder, `xl/`. Thus "hojas/../hojas/dos.xml" must
  // be reduced to "xl/hojas/dos.xml" to match the entry's name in the zip, while
  // "/xl/hojas/uno.xml" starts from the package root.
  std::string rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
    <Relationship Id="rIdA" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/hojas/uno.xml"/>
    <Relationship Id="rIdB" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="hojas/../hojas/dos.xml"/>
    <Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
    <Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
    </Relationships>)";
  // Cells point here by position from 0. String 0 joins its runs into "Hola mundo " and must leave
  // out the phonetic "ホ"; string 1 serves as a Config key and needs trimming; string 2 holds an
  // escaped carriage return.
  std::string textos = R"(<?xml version="1.0"?><sst )" + ns + R"(>
    <si><r><t>Hola </t></r><r><rPr><b/></rPr><t xml:space="preserve">mundo </t></r><rPh sb="0" eb="1"><t>ホ</t></rPh></si>
    <si><t>  clave  </t></si><si><t>a_x000D_b</t></si></sst>)";
  // A cell's `s` is a position in cellXfs, not a format id: s="1" leads to built-in 14 and s="2"
  // to 164, both dates. Styles 3 and 4 are traps: the quoted "h" is literal text and the "d" of
  // [Red] belongs to a colour, so neither makes a date.
  std::string estilos = R"(<?xml version="1.0"?><styleSheet )" + ns + R"(>
    <numFmts count="3"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/><numFmt numFmtId="165" formatCode="&quot;h&quot;0.00"/>
    <numFmt numFmtId="166" formatCode="[Red]#,##0.00"/></numFmts>
    <cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/></cellXfs>
    </styleSheet>)";
  // Columns: A texto, B num, C entero, D texto.
  std::string hoja = R"(<?xml version="1.0"?><worksheet )" + ns + R"(><sheetData>
    <row r="1"><c r="A1" t="inlineStr"><is><t>banda</t></is></c></row>
    <row r="4"><c r="A4" t="s"><v>0</v></c><c r="B4"><v>12.5</v></c><c r="C4"><v>7</v></c><c r="D4" t="b"><v>1</v></c></row>
    <row r="5"><c t="inlineStr"><is><r><t>en</t></r><r><t> linea</t></r></is></c><c t="str"><f>1+1</f><v>2.50</v></c><c><f>A1</f></c><c t="e"><v>#N/A</v></c></row>
    <row r="6"><c r="A6" s="1"><v>45664</v></c><c r="B6" s="2"><v>45664.5</v></c><c r="C6" s="3"><v>3</v></c><c r="D6" s="2"><v>45664.75</v></c></row>
    <row r="7"><c r="A7" s="4"><v>5</v></c><c r="D7" t="s"><v>2</v></c><c r="E7"><v>99</v></c></row>
    <row r="8"><c r="E8"><v>solo a la derecha</v></c></row>
    <row r="9"><c r="A9" t="str"><f>""</f><v></v></c></row>
    <row r="10"><c r="A10" t="d"><v>2025-01-07T08:30:00</v></c></row>
    </sheetData></worksheet>)";
  // The cases are a key from the shared strings, a blank key, a key without a value, and "clave"
  // given twice with different values.
  std::string config = R"(<?xml version="1.0"?><worksheet )" + ns + R"(><sheetData>
    <row r="3"><c r="A3" t="inlineStr"><is><t>clave</t></is></c></row>
    <row r="4"><c r="A4" t="s"><v>1</v></c><c r="B4"><v>36.5</v></c></row>
    <row r="5"><c r="A5" t="inlineStr"><is><t> </t></is></c><c r="B5"><v>1</v></c></row>
    <row r="6"><c r="A6" t="inlineStr"><is><t>vacia</t></is></c></row>
    <row r="7"><c r="A7" t="inlineStr"><is><t>clave</t></is></c><c r="B7"><v>36</v></c></row>
    </sheetData></worksheet>)";
  // The content types part lists nothing, and later tests leave it out, so the reader has to find
  // the parts by following relationships from `_rels/.rels`.
  prueba::hacer_zip(d / "otro.xlsx", {{"[Content_Types].xml", TIPOS},
                                      {"_rels/.rels", rels_paquete("xl/workbook.xml")},
                                      {"xl/workbook.xml", libro},
                                      {"xl/_rels/workbook.xml.rels", rels},
                                      {"xl/sharedStrings.xml", textos},
                                      {"xl/styles.xml", estilos},
                                      {"xl/hojas/uno.xml", hoja},
                                      {"xl/hojas/dos.xml", config}});
  json man = json::parse(R"({"hojas": [{"nombre": "Datos", "cols": [
      {"k": "a", "tipo": "texto"}, {"k": "b", "tipo": "num"}, {"k": "c", "tipo": "entero"}, {"k": "d"}]}],
      "config": [["vacia", "por defecto"], ["falta", "{hoy}"]]})");
  json r = libro::leer(man, d / "otro.xlsx");
  // The second "clave" replaces 36.5 with 36 but keeps the first one's place. "vacia" stays empty:
  // a key present in the sheet beats the manifest's default even without a value. Only "falta",
  // absent from the sheet, takes its default, with the placeholder not replaced.
  EXPECT_EQ(r["config"].dump(), json({{"clave", "36"}, {"vacia", ""}, {"falta", "{hoy}"}}).dump());
  json filas = r["hojas"]["Datos"];
  // Rows 4, 5, 6, 7 and 10 remain. Row 1 lies above the data, row 8 has a value only in column E,
  // beyond the four columns, and the formula in row 9 gives an empty text.
  ASSERT_EQ(filas.size(), 5u);
  EXPECT_EQ(filas[0].dump(), json({{"a", "Hola mundo"}, {"b", 12.5}, {"c", 7}, {"d", "True"}}).dump());
  // No cell of this row has a reference, so each takes the column after the one before. The text
  // "2.50" becomes a number in `b`, a formula with no stored result gives 0, and an error keeps
  // its text.
  EXPECT_EQ(filas[1].dump(), json({{"a", "en linea"}, {"b", 2.5}, {"c", 0}, {"d", "#N/A"}}).dump());
  // B6 holds a serial with a date format, and a date in a number column reads as 0.0, not as
  // 45664.5. C6 stays 3 because its format only looks like a time. The fraction .75 of a day is
  // 18:00.
  EXPECT_EQ(filas[2].dump(), json({{"a", "2025-01-07 00:00:00"}, {"b", 0.0}, {"c", 3}, {"d", "2025-01-07 18:00:00"}}).dump());
  EXPECT_EQ(filas[3].dump(), json({{"a", "5"}, {"b", 0.0}, {"c", 0}, {"d", "a\rb"}}).dump());
  EXPECT_EQ(filas[4].dump(), json({{"a", "2025-01-07 08:30:00"}, {"b", 0.0}, {"c", 0}, {"d", ""}}).dump());
}

TEST(Leer, FechasEnLosDosSistemas) {
  using libro::xlsx::texto_fecha;
  EXPECT_EQ(texto_fecha(45664, false), "2025-01-07 00:00:00");
  // 0.99999 of a day is 86,399.1 seconds, which rounds to 23:59:59; 0.9999999 is 86,399.99, which
  // rounds to 86,400 and so carries into the next day.
  EXPECT_EQ(texto_fecha(45664.99999, false), "2025-01-07 23:59:59");
  EXPECT_EQ(texto_fecha(45664.9999999, false), "2025-01-08 00:00:00");  // rounds to the second
  EXPECT_EQ(texto_fecha(1, false), "1900-01-01 00:00:00");
  // The 1900 system counts a 29 February 1900 that never existed, as serial 60. From 61 on,
  // serials run one ahead of the real day count, so this and serial 1 together check both sides of
  // the jump.
  EXPECT_EQ(texto_fecha(61, false), "1900-03-01 00:00:00");
  // The 1904 system counts from 0, and the same day has a serial 1,462 lower than in the 1900
  // system: 45664 - 1462 = 44202.
  EXPECT_EQ(texto_fecha(0, true), "1904-01-01 00:00:00");
  EXPECT_EQ(texto_fecha(44202, true), "2025-01-07 00:00:00");
  using libro::xlsx::formato_fecha;
  // Each case is a format id, its code and whether it shows a date. Low ids are built in and
  // judged with no code; 164 stands for a custom format, judged by its code. Letters that are
  // quoted, escaped, or part of a colour, a locale or an exponent must not count as date parts.
  for (auto [id, codigo, fecha] : std::vector<std::tuple<int, std::string, bool>>{
           {14, "", true}, {22, "", true}, {45, "", true}, {0, "", false}, {4, "", false}, {49, "", false},
           {164, "yyyy-mm-dd hh:mm:ss", true}, {164, "[h]:mm", true}, {164, "\"Bs \"#,##0.00", false},
           {164, "[$-409]#,##0", false}, {164, "0.00\\h", false}, {164, "General", false}, {164, "0.00E+00", false},
           // Elapsed times of one unit are time formats too.
           {164, "[h]", true}, {164, "[hh]", true}, {164, "[s]", true}, {164, "[ss]", true}, {164, "[mm]", true},
           {164, "[HH]", true}, {164, "[Red][h]", true}, {164, "[Red]0.00", false}, {164, "[hs]", false},
           {164, "[>=100]0", false}}) {
    EXPECT_EQ(formato_fecha(id, codigo), fecha) << id << " " << codigo;
  }
}

// A Strict workbook (purl.oclc.org namespaces) stores dates as ISO texts in
// cells of type "d", a time of day alone among them; its transitional twin
// stores the serials with date and elapsed-time formats. Both read alike, in
// either date system.
TEST(Leer, FechasDeUnLibroStrictComoEnSuGemeloTransicional) {
  prueba::Carpeta d;
  // Writes one workbook with five cells in row 4, the same moments in either form. Only the
  // namespaces, the way the cells store dates and the date1904 flag change between calls.
  auto hacer = [&](const std::string& ruta, bool strict, bool d1904) {
    const std::string main = strict ? "http://purl.oclc.org/ooxml/spreadsheetml/main"
                                    : "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships/"
                                   : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // `rel` ends in a slash so that relationship types can be appended to it; the namespace is the
    // same address without that slash, hence the substr.
    const std::string ns = "xmlns=\"" + main + "\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\"";
    // Takes each moment twice, as ISO text and as a 1900-system serial, and writes just one of
    // them: the text for Strict, the serial for its twin. The two arguments must agree, or the
    // comparison of the workbooks means nothing.
    auto celda = [&](const char* ref, const char* iso, double serie, int estilo) {
      if (strict) return std::string("<c r=\"") + ref + "\" s=\"" + std::to_string(estilo) + "\" t=\"d\"><v>" + iso + "</v></c>";
      char v[32];
      // 17 significant digits bring a double back exactly, so no rounding in the file can shift a
      // second. For example, 45664 is written as 44202 when d1904 is set, while 0.4375 (10:30)
      // stays as it is.
      std::snprintf(v, sizeof v, "%.17g", serie - (d1904 && serie >= 1 ? 1462 : 0));  // a time alone stays below 1
      return std::string("<c r=\"") + ref + "\" s=\"" + std::to_string(estilo) + "\"><v>" + v + "</v></c>";
    };
    // 2025-01-07 is serial 45664 (1900 system), 44202 (1904 system).
    const std::string hoja = "<worksheet " + ns + "><sheetData><row r=\"4\">" +
                             celda("A4", "10:30:00", 0.4375, 2) + celda("B4", "T23:59:59.6", 86399.6 / 86400, 3) +
                             celda("C4", "2025-01-07", 45664, 1) + celda("D4", "2025-01-07T08:30:00.5Z", 45664 + 30600.5 / 86400, 1) +
                             celda("E4", "2025-01-07T23:59:59.7", 45664 + 86399.7 / 86400, 1) + "</row></sheetData></worksheet>";
    prueba::hacer_zip(ruta, {{"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                             "<Relationship Id=\"r1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                             {"xl/workbook.xml", "<workbook " + ns + "><workbookPr date1904=\"" + (d1904 ? "1" : "0") +
                                                     "\"/><sheets><sheet name=\"H\" sheetId=\"1\" r:id=\"a\"/></sheets></workbook>"},
                             {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                                            "<Relationship Id=\"a\" Type=\"" + rel + "worksheet\" Target=\"h.xml\"/>"
                                                            "<Relationship Id=\"b\" Type=\"" + rel + "styles\" Target=\"s.xml\"/></Relationships>"},
                             {"xl/s.xml", "<styleSheet " + ns + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]\"/>"
                                                            "<numFmt numFmtId=\"165\" formatCode=\"[ss]\"/></numFmts><cellXfs>"
                                                            "<xf numFmtId=\"0\"/><xf numFmtId=\"22\"/><xf numFmtId=\"164\"/>"
                                                            "<xf numFmtId=\"165\"/></cellXfs></styleSheet>"},
                             {"xl/h.xml", hoja}});
  };
  json man = json::parse(R"({"hojas": [{"nombre": "H", "cols": [{"k": "a"}, {"k": "b"}, {"k": "c"}, {"k": "d"}, {"k": "e"}]}]})");
  for (bool d1904 : {false, true}) {
    // Adds the date system to any failure message from this round, as both rounds run the same
    // checks.
    SCOPED_TRACE(d1904 ? "1904" : "1900");
    hacer(d / "strict.xlsx", true, d1904);
    hacer(d / "transicional.xlsx", false, d1904);
    json strict = libro::leer(man, d / "strict.xlsx"), transicional = libro::leer(man, d / "transicional.xlsx");
    // Agreement alone would also hold if both were read wrongly in the same way, so the values
    // themselves are checked below.
    EXPECT_EQ(strict.dump(), transicional.dump());
    // A time alone falls on day 0 of its system. 23:59:59.6 rounds up to midnight and so lands on
    // day 1, which is why two dates are needed.
    const std::string primero = d1904 ? "1904-01-01" : "1899-12-31";
    const std::string segundo = d1904 ? "1904-01-02" : "1900-01-01";
    EXPECT_EQ(strict["hojas"]["H"][0].dump(),
              json({{"a", primero + " 10:30:00"}, {"b", segundo + " 00:00:00"}, {"c", "2025-01-07 00:00:00"},
                    {"d", "2025-01-07 08:30:01"}, {"e", "2025-01-08 00:00:00"}}).dump());
  }
}

// A workbook whose sheet XML uses a namespace prefix, entities, character
// references, CDATA, comments and CRLF line ends, in the 1904 date system.
TEST(Leer, XmlConPrefijosYFechas1904) {
  prueba::Carpeta d;
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  // The workbook part is called libro.xml, so its relationships sit in `xl/_rels/libro.xml.rels`:
  // the reader must derive that name from the part and not assume workbook.xml.
  prueba::hacer_zip(d / "mac.xlsx",
                    {{"_rels/.rels", rels_paquete("/xl/libro.xml")},
                     {"xl/libro.xml", R"(<workbook )" + ns + R"(><workbookPr date1904="1"/><sheets><sheet name="H" sheetId="1" r:id="r1"/></sheets></workbook>)"},
                     {"xl/_rels/libro.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="h.xml"/>
<Relationship Id="r2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="s.xml"/></Relationships>)"},
                     {"xl/s.xml", R"(<styleSheet )" + ns + R"(><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
                     {"xl/h.xml", "<?xml version=\"1.0\"?>\r\n<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<x:sheetData><!-- nota --><x:row r=\"4\"><x:c r=\"A4\" s=\"1\"><x:v>44202</x:v></x:c>"
                                  "<x:c r='B4' t=\"inlineStr\"><x:is><x:t>a &amp; b &#241;&#x263A; <![CDATA[<c>]]>\r\nfin</x:t></x:is></x:c>"
                                  "<x:c r=\"C4\" t=\"str\"><x:f>\"x\"</x:f><x:v>&lt;ok&gt;</x:v></x:c></x:row></x:sheetData></x:worksheet>"}});
  json r = libro::leer(json::parse(R"({"hojas": [{"nombre": "H", "cols": [{"k": "f"}, {"k": "t"}, {"k": "g"}]}]})"), d / "mac.xlsx");
  // The CRLF inside the text becomes a single line feed, as XML asks of parsers, and the CDATA
  // content stays literal as "<c>". In C4 the stored result is read, not the formula. 44202 gives
  // 2025 only if date1904 is honoured.
  EXPECT_EQ(r["hojas"]["H"][0].dump(), json({{"f", "2025-01-07 00:00:00"}, {"t", "a & b ñ☺ <c>\nfin"}, {"g", "<ok>"}}).dump());
}

// Rows a sheet lists out of order are read top to bottom; rows that share a
// number keep the sheet's order, and blank rows drop out wherever they stand.
TEST(Leer, FilasEnDesordenQuedanDeArribaAAbajo) {
  prueba::Carpeta d;
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  // Puts the row's own number in column B, so that the results show which row each text came from.
  auto fila = [](int r, const std::string& t) {
    return "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>" + t + "</t></is></c><c><v>" +
           std::to_string(r) + "</v></c></row>";
  };
  // Row 2 lies above the first data row and must not appear. The two rows numbered 5 stand apart,
  // with others between them, so keeping their order needs a stable sort or its equal.
  std::string hoja = "<worksheet " + ns + "><sheetData>" + fila(7, "siete") + fila(2, "banda") + fila(5, "cinco") +
                     fila(4, "cuatro") + fila(6, " ") +
                     R"(<row r="8"><c t="inlineStr"><is><t> </t></is></c></row>)" + fila(5, "otra cinco") + fila(9, "nueve") + "</sheetData></worksheet>";
  prueba::hacer_zip(d / "d.xlsx",
                    {{"_rels/.rels", rels_paquete("xl/w.xml")},
                     {"xl/w.xml", "<workbook " + ns + R"(><sheets><sheet name="H" sheetId="1" r:id="r1"/></sheets></workbook>)"},
                     {"xl/_rels/w.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="h.xml"/></Relationships>)"},
                     {"xl/h.xml", hoja}});
  json man = json::parse(R"({"hojas": [{"nombre": "H", "cols": [{"k": "t"}, {"k": "n", "tipo": "entero"}]}]})");
  json r = libro::leer(man, d / "d.xlsx");
  std::vector<std::string> textos;
  for (const auto& f : r["hojas"]["H"]) textos.push_back(f["t"].get<std::string>() + "/" + f["n"].dump());
  // Row 6 holds a number, so it is no blank row; row 8 is blank.
  EXPECT_EQ(textos, (std::vector<std::string>{"cuatro/4", "cinco/5", "otra cinco/5", "/6", "siete/7", "nueve/9"}));
  // Reads the same sheet one level lower, from row 4 and two columns wide. Blank row 8 is still in
  // this list though leer left it out, so `filas` puts the rows in order and dropping blank ones
  // comes after it.
  auto l = libro::xlsx::abrir(d / "d.xlsx");
  std::vector<long> numeros;
  for (const auto& f : libro::xlsx::filas(l, "H", 4, 2)) numeros.push_back(f.numero);
  EXPECT_EQ(numeros, (std::vector<long>{4, 5, 5, 6, 7, 8, 9}));
}

}  // namespace
