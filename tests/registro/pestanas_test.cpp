/*
 * Checks the list of open tabs: which one takes over when a tab closes, where a reopened one
 * lands, and what happens to a tab whose template leaves the catalogue. The fixture opens A, B and
 * C in that order, and the tests share that list, registro::ABIERTAS. Moving a template's folder
 * takes effect at the next escanear.
 */
#include "registro/pestanas.h"

#include <filesystem>

#include "base_prueba.h"

class Pestanas : public ConBase {
 protected:
  void SetUp() override {
    ConBase::SetUp();
    for (const char* n : {"A", "B", "C"}) plantilla(n, "{}");
    registro::escanear();
    for (const char* n : {"A", "B", "C"}) registro::abrir_pestana(n);
  }
  using V = std::vector<std::string>;
};

TEST_F(Pestanas, VecinaAlCerrar) {
  struct Caso {
    const char* cerrar;
    json vecina;
    V quedan;
  };
  // The right-hand neighbour takes over; closing the last tab, C, falls back to the left one, B.
  const Caso casos[] = {{"B", "C", {"A", "C"}}, {"C", "B", {"A", "B"}}, {"A", "B", {"B", "C"}}};
  for (const auto& c : casos) {
    registro::ABIERTAS = {"A", "B", "C"};
    json r = registro::cerrar_pestana(c.cerrar);
    EXPECT_EQ(r.dump(), json({{"ok", true}, {"abiertas", c.quedan}, {"vecina", c.vecina}}).dump()) << c.cerrar;
  }
  registro::ABIERTAS = {"A"};
  EXPECT_EQ(registro::cerrar_pestana("A").dump(), R"({"ok":true,"abiertas":[],"vecina":null})");
  EXPECT_EQ(registro::cerrar_pestana("A").dump(),
            R"({"ok":false,"error":"Esa plantilla no esta abierta.","abiertas":[],"vecina":null})");
}

TEST_F(Pestanas, AbrirDeNuevoConservaElLugar) {
  EXPECT_EQ(registro::abrir_pestana("B"), (V{"A", "B", "C"}));
  registro::cerrar_pestana("A");
  EXPECT_EQ(registro::abrir_pestana("A"), (V{"B", "C", "A"}));
}

TEST_F(Pestanas, LasQueSalenDelCatalogoSeOcultanYVuelven) {
  std::filesystem::rename(casa / "Plantillas/B", casa / "fuera-B");
  registro::escanear();
  EXPECT_EQ(registro::abiertas(), (V{"A", "C"}));
  // Refusing to close a hidden tab also keeps its place, so B returns ahead of C.
  EXPECT_EQ(registro::cerrar_pestana("B")["ok"], false);
  EXPECT_EQ(registro::cerrar_pestana("A")["vecina"], "C");  // the hidden B is skipped
  std::filesystem::rename(casa / "fuera-B", casa / "Plantillas/B");
  registro::escanear();
  EXPECT_EQ(registro::abiertas(), (V{"B", "C"}));
}
