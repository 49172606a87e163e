// Helpers for the workbook store's tests: building a small .xlsx by hand,
// reading one part of a written workbook, and the style of one of its cells.
#pragma once
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "comun/json.h"

namespace prueba {

// Writes a zip archive with the given (name, contents) entries.
inline void hacer_zip(const std::string& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (auto& [n, c] : partes) {
    zip_source_t* s = zip_source_buffer(z, c.data(), c.size(), 0);
    ASSERT_GE(zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// The text of one entry of a zip archive; empty when it has none.
inline std::string parte(const std::string& ruta, const std::string& nombre) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
  if (!z) return "";
  std::string out;
  zip_stat_t st;
  if (zip_stat(z, nombre.c_str(), 0, &st) == 0) {
    zip_file_t* f = zip_fopen(z, nombre.c_str(), 0);
    out.resize(st.size);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

// Sheet names of a workbook in order, and the archive part of each.
inline std::vector<std::pair<std::string, std::string>> hojas_de(const std::string& ruta) {
  pugi::xml_document wb, rels;
  std::string a = parte(ruta, "xl/workbook.xml"), b = parte(ruta, "xl/_rels/workbook.xml.rels");
  wb.load_string(a.c_str());
  rels.load_string(b.c_str());
  std::map<std::string, std::string> destinos;
  for (auto r : rels.document_element().children("Relationship"))
    destinos[r.attribute("Id").value()] = r.attribute("Target").value();
  std::vector<std::pair<std::string, std::string>> out;
  for (auto h : wb.document_element().child("sheets").children("sheet")) {
    std::string t = destinos[h.attribute("r:id").value()];
    out.emplace_back(h.attribute("name").value(), t[0] == '/' ? t.substr(1) : "xl/" + t);
  }
  return out;
}

// What a written cell holds and how it is styled.
struct CeldaEscrita {
  bool existe = false;
  std::string tipo;       // the t attribute ("" for a number or a blank)
  std::string valor;      // text of <v> or of the inline string
  bool formula = false;
  std::string formula_texto;
  bool tiene_v = false;
  std::string formato;    // number format code, "" for the general format
  std::string relleno;    // fill colour RRGGBB, "" for none
  std::string fuente;     // font colour RRGGBB
  double tam = 0;
  bool negrita = false;
  bool borde = false;
  int sangria = 0;
  std::string horizontal;
};

inline std::string rgb(const pugi::xml_node& n) {
  std::string s = n.attribute("rgb").value();
  return s.size() == 8 ? s.substr(2) : s;
}

inline CeldaEscrita celda(const std::string& ruta, const std::string& hoja, const std::string& ref) {
  CeldaEscrita c;
  std::string parte_hoja;
  for (auto& [n, p] : hojas_de(ruta))
    if (n == hoja) parte_hoja = p;
  std::string xs = parte(ruta, parte_hoja), es = parte(ruta, "xl/styles.xml");
  pugi::xml_document ds, de;
  ds.load_string(xs.c_str());
  de.load_string(es.c_str());
  pugi::xml_node x = ds.select_node(("//c[@r='" + ref + "']").c_str()).node();
  if (!x) return c;
  c.existe = true;
  c.tipo = x.attribute("t").value();
  c.formula = x.child("f");
  c.formula_texto = x.child_value("f");
  c.tiene_v = x.child("v");
  c.valor = c.tipo == "inlineStr" ? x.child("is").child_value("t") : x.child_value("v");
  int s = x.attribute("s").as_int(0);
  auto sty = de.document_element();
  pugi::xml_node xf;
  int i = 0;
  for (auto n : sty.child("cellXfs").children("xf"))
    if (i++ == s) xf = n;
  int nf = xf.attribute("numFmtId").as_int();
  static const std::map<int, std::string> integrados = {{0, ""}, {1, "0"}, {4, "#,##0.00"}, {49, "@"}};
  if (integrados.count(nf)) c.formato = integrados.at(nf);
  for (auto n : sty.child("numFmts").children("numFmt"))
    if (n.attribute("numFmtId").as_int() == nf) c.formato = n.attribute("formatCode").value();
  auto enesimo = [](pugi::xml_node padre, const char* hijo, int k) {
    int j = 0;
    for (auto n : padre.children(hijo))
      if (j++ == k) return n;
    return pugi::xml_node();
  };
  pugi::xml_node fill = enesimo(sty.child("fills"), "fill", xf.attribute("fillId").as_int());
  if (std::string(fill.child("patternFill").attribute("patternType").value()) == "solid")
    c.relleno = rgb(fill.child("patternFill").child("fgColor"));
  pugi::xml_node font = enesimo(sty.child("fonts"), "font", xf.attribute("fontId").as_int());
  c.fuente = rgb(font.child("color"));
  c.tam = font.child("sz").attribute("val").as_double();
  c.negrita = font.child("b");
  c.borde = xf.attribute("borderId").as_int() != 0;
  c.sangria = xf.child("alignment").attribute("indent").as_int();
  c.horizontal = xf.child("alignment").attribute("horizontal").value();
  return c;
}

}  // namespace prueba

namespace prueba {

// A template with two data sheets (every column type, one column without
// `tipo`, one not editable), configuration entries and sample data.
inline json manifiesto_ventas() {
  return json::parse(R"({
    "id": "ventas", "nombre": "Ventas del día",
    "hojas": [
      {"nombre": "Ventas", "cols": [
        {"k": "fecha", "tipo": "texto", "w": 12},
        {"k": "monto", "tipo": "bs"},
        {"k": "usd", "tipo": "usd"},
        {"k": "cant", "tipo": "entero"},
        {"k": "tasa", "tipo": "num", "editable": false},
        {"k": "nota"}]},
      {"nombre": "Gastos", "titulo": "Mis gastos", "sub": "del mes", "cols": [
        {"k": "concepto"}, {"k": "monto", "tipo": "bs"}]}
    ],
    "config": [["negocio", "Mi Tienda", "Nombre del negocio"],
               ["fecha_panel", "{hoy}"],
               ["iva", 16, "Alicuota"]],
    "ejemplo": {
      "config": {"negocio": "Bodega {hoy}", "extra": "x"},
      "hojas": {"Ventas": [{"fecha": "{hoy-1}", "monto": 10.5, "otra": true}],
                "NoExiste": [{"a": 1}]}}
  })");
}

}  // namespace prueba
