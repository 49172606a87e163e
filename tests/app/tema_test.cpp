/*
 * Checks that the skin name and the window colour follow the saved theme at the next call, with
 * dark as the answer in a fresh folder.
 */
#include "puente/tema.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "carpeta_prueba.h"
#include "plataforma/plataforma.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"

// Without a session bus no desktop can be asked: "sistema" is not light.
class Piel : public ::testing::Test {
 protected:
  prueba::Carpeta casa;
  void SetUp() override {
    registro::fijar_base(casa.str());
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  // TearDown runs before casa is destroyed, so the base is changed while its folder still exists.
  void TearDown() override { registro::fijar_base(""); }
};

TEST_F(Piel, SegunLaPreferencia) {
  EXPECT_FALSE(plataforma::windows_en_claro());
  EXPECT_EQ(app::piel_actual(), "oscuro");
  EXPECT_EQ(app::color_ventana(), "#0A0A11");
  registro::guardar_tema("claro");
  EXPECT_EQ(app::piel_actual(), "claro");
  EXPECT_EQ(app::color_ventana(), "#F7F8FC");
  registro::guardar_tema("oscuro");
  EXPECT_EQ(app::piel_actual(), "oscuro");
}
