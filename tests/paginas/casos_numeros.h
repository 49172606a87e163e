// The cases of the pages' number reader (web/ui/numeros.js, CXNumeros): what a
// Venezuelan clerk types and what the field must read, what it must refuse
// with a sentence that shows how to write it, and how stored values read. One
// table for every engine that runs the reader: each check takes the engine's
// `evaluar` (a JavaScript expression's value as JSON) and answers the cases
// that went wrong, one line each; none when all went right.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "comun/json.h"

namespace prueba {

using Evaluar = std::function<json(const std::string& expresion)>;

// What is typed and the number read from it.
inline std::vector<std::string> fallos_al_leer(const Evaluar& evaluar) {
  struct Caso {
    const char* escrito;
    double valor;
  };
  static const Caso CASOS[] = {{"1.500", 1500}, {"1.500,25", 1500.25}, {"1500,25", 1500.25}, {"1,5", 1.5},
                               {"1,500", 1.5}, {"-1.234.567,8", -1234567.8}, {"1.5", 1.5}, {"36.50", 36.5},
                               {"36.5000", 36.5}, {"Bs 1.500,00", 1500}, {"1 500,25", 1500.25}, {"$ 12,50", 12.5},
                               {"12", 12}, {"0,5", 0.5}, {"  7 ", 7}, {"Bs. 2.000.000", 2000000}, {"−3,5", -3.5},
                               {"-Bs 40", -40}, {"1\xc2\xa0" "234,5", 1234.5}};
  std::vector<std::string> fallos;
  for (const Caso& c : CASOS) {
    json r = evaluar("CXNumeros.leer(" + json(c.escrito).dump() + ")");
    if (!r.is_object() || r.value("ok", false) != true || !r["valor"].is_number() || 
        std::abs(r["valor"].get<double>() - c.valor) > 1e-12 * std::max(1.0, std::abs(c.valor)))
      fallos.push_back(std::string("«") + c.escrito + "» → " + r.dump());
  }
  return fallos;
}

// What is refused: its error shows how to write a number ("1.234,56"); the
// ambiguous "0.500" names both readings.
inline std::vector<std::string> fallos_al_rechazar(const Evaluar& evaluar) {
  static const char* const CASOS[] = {"0.500", "1.234.5", "1..5", "1,2,3", "12a", "", "   ", "1.2345.678", "Bs",
                                      "1 50,2", "12.345.67", "1,5.000"};
  std::vector<std::string> fallos;
  for (const char* escrito : CASOS) {
    json r = evaluar("CXNumeros.leer(" + json(escrito).dump() + ")");
    std::string error = r.is_object() && r.value("error", json()).is_string() ? r["error"].get<std::string>() : "";
    if (!r.is_object() || r.value("ok", true) != false || error.find("1.234,56") == std::string::npos)
      fallos.push_back(std::string("«") + escrito + "» → " + r.dump());
  }
  json r = evaluar("CXNumeros.leer('0.500')");
  std::string error = r.is_object() && r.value("error", json()).is_string() ? r["error"].get<std::string>() : "";
  if (error.find("0,5") == std::string::npos || error.find("500") == std::string::npos)
    fallos.push_back("«0.500» no dice sus dos lecturas: " + error);
  return fallos;
}

// What the workbook and the settings hold is the program's own text form:
// "1.125" stored there is one and an eighth, never one thousand; a number
// typed by hand into the workbook is read as a person wrote it.
inline std::vector<std::string> fallos_al_leer_guardados(const Evaluar& evaluar) {
  struct Caso {
    const char* guardado;
    json valor;
  };
  const Caso CASOS[] = {{"'1.125'", 1.125}, {"'36.5000'", 36.5}, {"7", 7},           {"'1e+16'", 1e16},
                        {"'1.234,5'", 1234.5}, {"'Mi negocio'", nullptr}};
  std::vector<std::string> fallos;
  for (const Caso& c : CASOS) {
    json r = evaluar(std::string("CXNumeros.guardado(") + c.guardado + ")");
    if (r != c.valor) fallos.push_back(std::string(c.guardado) + " → " + r.dump());
  }
  return fallos;
}

}  // namespace prueba
