// Checks of the numbers in a written workbook's XML parts: none written with
// a decimal comma.
#pragma once
#include <gtest/gtest.h>
#include <zip.h>

#include <pugixml.hpp>
#include <regex>
#include <string>
#include <vector>

#include "libro/libro_prueba.h"

namespace prueba {

// The names of every entry of a zip archive.
inline std::vector<std::string> entradas(const std::string& ruta) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
  std::vector<std::string> out;
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) out.push_back(zip_get_name(z, i, 0));
  zip_discard(z);
  return out;
}

// Fails for every number written with a decimal comma in an XML part: an
// attribute whose value is such a number, or the text of a value element
// (<v>, <c:v>) of a number cell that does not read as a number with a point.
inline void sin_comas_decimales(const std::string& nombre, const std::string& xml) {
  SCOPED_TRACE(nombre);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size())) << "no es XML";
  static const std::regex coma(R"(-?[0-9]+,[0-9]+([eE][-+]?[0-9]+)?)");
  static const std::regex numero(R"(-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
  for (pugi::xpath_node x : doc.select_nodes("//*")) {
    pugi::xml_node n = x.node();
    for (pugi::xml_attribute a : n.attributes())
      EXPECT_FALSE(std::regex_match(a.value(), coma)) << n.name() << " " << a.name() << "=\"" << a.value() << "\"";
    std::string local = n.name();
    local = local.substr(local.find(':') + 1);
    if (local == "v" && std::string(n.parent().attribute("t").value()).empty()) {
      EXPECT_TRUE(std::regex_match(n.child_value(), numero)) << "<v>" << n.child_value() << "</v>";
    }
  }
}

// Every XML part of a workbook checked as above; the number of parts.
inline int partes_sin_comas_decimales(const std::string& ruta) {
  int partes = 0;
  for (const auto& n : entradas(ruta)) {
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".xml") != 0) continue;
    ++partes;
    sin_comas_decimales(n, parte(ruta, n));
  }
  return partes;
}

}  // namespace prueba
