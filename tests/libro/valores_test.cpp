// Typing of cell values by column type, number reading and date placeholders.
#include <gtest/gtest.h>

#include "comun/fechas.h"
#include "libro/libro.h"
#include "libro/valores.h"

using libro::_valor;

namespace {

struct Caso {
  const char* que;
  json celda;  // discarded: no cell at all
  json decimal, entero, texto;
};

TEST(Valores, TablaDeTiposPorColumna) {
  const json nada(json::value_t::discarded);
  const std::vector<Caso> casos = {
      {"sin celda", nada, 0.0, 0, ""},
      {"nulo", nullptr, 0.0, 0, ""},
      {"12.5", 12.5, 12.5, 12, "12.5"},
      {"-7.9", -7.9, -7.9, -7, "-7.9"},
      {"entero 7", 7, 7.0, 7, "7"},
      {"texto 12,5 con espacios", " 12,5 ", 12.5, 12, "12,5"},
      {"texto 1.234,56", "1.234,56", 0.0, 0, "1.234,56"},
      {"texto 3,99", "3,99", 3.99, 3, "3,99"},
      {"no numero", "  hola\u00a0", 0.0, 0, "hola"},
      {"logico", true, 0.0, 0, "True"},
      {"fecha", "2025-01-07 00:00:00", 0.0, 0, "2025-01-07 00:00:00"},
      {"error", "#DIV/0!", 0.0, 0, "#DIV/0!"},
      {"exponente", "1e3", 1000.0, 1000, "1e3"},
      {"signo mas", "+5", 5.0, 5, "+5"},
      {"punto final", "7.", 7.0, 7, "7."},
      {"punto inicial", ".5", 0.5, 0, ".5"},
      {"infinito", "inf", 0.0, 0, "inf"},
      {"desborde", "1e999", 0.0, 0, "1e999"},
      {"subdesborde", "1e-999", 0.0, 0, "1e-999"},
      {"solo punto", ".", 0.0, 0, "."},
      {"guion bajo", "1_000", 0.0, 0, "1_000"},
      {"entero enorme", "1e30", 1e30, INT64_MAX, "1e30"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const json* v = c.celda.is_discarded() ? nullptr : &c.celda;
    for (const char* t : {"bs", "usd", "num"}) {
      json r = _valor(v, t);
      ASSERT_TRUE(r.is_number_float()) << t;
      EXPECT_DOUBLE_EQ(r.get<double>(), c.decimal.get<double>()) << t;
    }
    json e = _valor(v, "entero");
    ASSERT_TRUE(e.is_number_integer());
    EXPECT_EQ(e, c.entero);
    for (const char* t : {"texto", "", "fecha", "BS"}) EXPECT_EQ(_valor(v, t), c.texto) << t;
  }
}

TEST(Valores, PlaceholdersDeFecha) {
  const std::string hoy = "2024-03-02";  // a leap year
  const std::vector<std::pair<json, json>> casos = {
      {"{hoy-3}", "2024-02-28"},
      {"{hoy}", "2024-03-02"},
      {"{hoy+1}", "2024-03-03"},
      {"del {hoy-7} al {hoy} fin", "del 2024-02-24 al 2024-03-02 fin"},
      {"{hoy + 1}", "{hoy + 1}"},
      {"{hoy1}", "{hoy1}"},
      {"{HOY}", "{HOY}"},
      {"{hoy+}", "{hoy+}"},
      {"{hoy-3", "{hoy-3"},
      {"{hoy{hoy}}", "{hoy2024-03-02}"},
      {"{hoy+99999999999}", "{hoy+99999999999}"},  // leaves the calendar: kept
      {12, 12},
      {true, true},
      {nullptr, nullptr},
  };
  for (auto& [v, esperado] : casos) EXPECT_EQ(libro::fechas_desde(v, hoy), esperado) << v.dump();
  EXPECT_EQ(libro::_fechas("{hoy-1}"), comun::mover_dias(comun::hoy(), -1));
}

}  // namespace
