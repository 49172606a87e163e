// The number reader of the pages (web/ui/numeros.js), run in the pages' own
// engine, JavaScriptCore, without a window: what a Venezuelan clerk types and
// what the field must read, or refuse with a sentence that shows how to write it.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "casos_numeros.h"
#include "comun/json.h"

namespace {

class Lector : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream f(std::string(CX_FUENTE) + "/web/ui/numeros.js");
    std::stringstream s;
    s << f.rdbuf();
    ASSERT_FALSE(s.str().empty());
    ctx = jsc_context_new();
    JSCValue* r = jsc_context_evaluate(ctx, s.str().c_str(), -1);
    g_object_unref(r);
    JSCException* e = jsc_context_get_exception(ctx);
    ASSERT_EQ(e, nullptr) << jsc_exception_get_message(e);
  }
  void TearDown() override { g_object_unref(ctx); }

  prueba::Evaluar evaluador() {
    return [this](const std::string& expr) { return evaluar(expr); };
  }
  json evaluar(const std::string& expr) {
    JSCValue* v = jsc_context_evaluate(ctx, ("JSON.stringify(" + expr + ")").c_str(), -1);
    char* t = jsc_value_to_string(v);
    json r = json::parse(t);
    g_free(t);
    g_object_unref(v);
    return r;
  }
  JSCContext* ctx = nullptr;
};

// The cases are shared with the page suite, which runs them in the window's
// page (WebKitGTK or Chromium): casos_numeros.h.
TEST_F(Lector, LeeLosNumerosComoLosEscribeUnVenezolano) {
  EXPECT_EQ(prueba::fallos_al_leer(evaluador()), std::vector<std::string>{});
}

TEST_F(Lector, RechazaLoQueNoEsUnNumeroODiceDosCosasYMuestraComoEscribirlo) {
  EXPECT_EQ(prueba::fallos_al_rechazar(evaluador()), std::vector<std::string>{});
}

TEST_F(Lector, LosValoresGuardadosSeLeenEnLaFormaDelPrograma) {
  EXPECT_EQ(prueba::fallos_al_leer_guardados(evaluador()), std::vector<std::string>{});
}

}  // namespace
