// Hostile input, built in code: workbooks, template packages and bridge lines
// that once crashed the program, overran a buffer, exhausted memory or read
// wrongly. The tests check each one's answer; the fuzz driver (fuzz.cpp) starts
// its mutations from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hostil/zip_crudo.h"

namespace prueba::hostil {

using zip_crudo::Entrada;

// The manifest the workbooks below are read with: one sheet "Datos" of a text,
// a number and a third column whose cells carry the date style.
inline const char* const MANIFIESTO =
    R"({"id": "h", "nombre": "H", "hojas": [{"nombre": "Datos", "cols": [{"k": "a"}, {"k": "n", "tipo": "num"}, {"k": "f"}]}]})";

inline const std::string CABEZA_HOJA =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
inline const std::string PIE_HOJA = "</sheetData></worksheet>";

// Style 1 shows dates (built-in format 14).
inline const std::string ESTILOS =
    R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";

// The parts of a workbook whose one sheet "Datos" is `hoja` (the sheet's XML
// as given, whole or not). Stored, not deflated, unless `desinflar`: mutations
// of a stored part change its XML, not its compressed bits.
inline std::vector<Entrada> libro(const std::string& hoja, bool desinflar = false,
                                  const std::string& estilos = ESTILOS) {
  const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
  const std::string tipo = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::vector<Entrada> e = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"_rels/.rels", "<Relationships" + ns + "><Relationship Id=\"r1\" Type=\"" + tipo +
                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="Datos" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", "<Relationships" + ns + "><Relationship Id=\"rId1\" Type=\"" + tipo +
                                         "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                                         tipo + "styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml", estilos},
      {"xl/worksheets/sheet1.xml", hoja},
  };
  for (auto& x : e) x.desinflar = desinflar;
  return e;
}

// A sheet of rows from row 4 on, each given as its cells' XML.
inline std::string hoja(const std::vector<std::string>& filas) {
  std::string x = CABEZA_HOJA;
  long r = 4;
  for (const auto& f : filas) x += "<row r=\"" + std::to_string(r++) + "\">" + f + "</row>";
  return x + PIE_HOJA;
}

// Sheets that end inside a cell's inline string, where the scanner once read
// past the end of its buffer.
inline std::vector<std::string> hojas_cortadas() {
  const std::string c = CABEZA_HOJA + R"(<row r="4"><c r="A4" t="inlineStr"><is>)";
  return {c, c + "<t>hola</t>", c + "<r><t>x</t>", c + "<r><t>x</t></r>", c + "<t>hola</t><", c + "<",
          CABEZA_HOJA + "<", CABEZA_HOJA + R"(<row r="4"><c r="A4"><v>1</v>)", R"(<worksheet><)"};
}

// A row numbered with the largest row number, followed by one without a number.
inline const std::string HOJA_ULTIMA_FILA =
    CABEZA_HOJA + R"(<row r="9223372036854775807"/><row><c t="inlineStr"><is><t>x</t></is></c></row>)" + PIE_HOJA;

// Date-styled serials outside the spreadsheet's date range, which once
// overflowed while turning into date texts.
inline const std::vector<std::string> SERIES_FUERA = {"1e15", "1e300", "-1e300", "9.3e13", "-700000", "-1",
                                                      "2958466"};

// A workbook whose directory claims its sheet (or its styles) is almost 4 GiB.
inline std::vector<Entrada> libro_de_talla_falsa(bool estilos) {
  auto e = libro(hoja({R"(<c r="A4" t="inlineStr"><is><t>x</t></is></c>)"}), true);
  e[estilos ? 4 : 5].tamano_dicho = 0xFFFFFFF0u;
  return e;
}

// A workbook whose sheet inflates to `bytes` bytes of ordinary rows from a
// small fraction of that, the directory telling the truth.
inline std::vector<Entrada> bomba(std::uint64_t bytes) {
  auto e = libro("", true);
  const std::string fila = R"(<row><c t="inlineStr"><is><t>aaaaaaaaaaaaaaaaaaaa</t></is></c><c><v>1</v></c></row>)";
  std::string bloque;
  while (bloque.size() < (1u << 20)) bloque += fila;
  e[5].repetir = bytes / bloque.size() + 2;
  const std::uint64_t n = e[5].repetir;
  e[5].pieza = [bloque, n](std::uint64_t i) {
    if (i == 0) return CABEZA_HOJA;
    if (i + 1 == n) return PIE_HOJA;
    return bloque;
  };
  return e;
}

// A template package: its manifest and view.
inline std::vector<Entrada> paquete(const std::string& manifiesto, const std::string& id = "h") {
  return {{id + "/plantilla.json", manifiesto}, {id + "/vista.html", "<!doctype html><title>h</title>"}};
}

// `n` nested lists around `centro`.
inline std::string anidado(size_t n, const std::string& centro = "") {
  return std::string(n, '[') + centro + std::string(n, ']');
}

// Bridge lines: every operation given an argument nested 50,000 deep, lines
// with a NUL byte, and ids holding a NUL.
inline std::vector<std::string> lineas_puente(const std::vector<std::string>& operaciones) {
  std::vector<std::string> l;
  for (const auto& op : operaciones) l.push_back("[\"" + op + "\", " + anidado(50000) + "]");
  l.push_back(std::string("[\"hoy\"]\0basura", 14));
  l.push_back(std::string("[\"hoy\"\0]", 8));
  l.push_back(R"(["estado", "a\u0000b"])");
  l.push_back(R"(["fila_guardar", "a\u0000b", "Datos", {"id": 1}])");
  l.push_back("[\"hoy\", " + std::string(50000, '{') + "]");
  return l;
}

}  // namespace prueba::hostil
