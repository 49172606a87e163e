// A home folder of its own for each registry test, with the registry's
// tables emptied.
#pragma once
#include <gtest/gtest.h>

#include "carpeta_prueba.h"
#include "registro/catalogo.h"
#include "registro/datos.h"
#include "registro/pestanas.h"

class ConBase : public ::testing::Test {
 protected:
  prueba::Carpeta casa;
  void SetUp() override {
    registro::fijar_base(casa.str());
    registro::ABIERTAS.clear();
    registro::PLANTILLAS = {};
    registro::ESTADOS.clear();
    registro::ULTIMO.clear();
  }
  void TearDown() override { registro::fijar_base(""); }
  // Writes Plantillas/<carpeta>/plantilla.json.
  void plantilla(const std::string& carpeta, const std::string& manifiesto) {
    prueba::escribir(casa / ("Plantillas/" + carpeta + "/plantilla.json"), manifiesto);
  }
};
