// The number reader of the pages (web/ui/numeros.js), run in the pages' own
// engine, JavaScriptCore, without a window: what a Venezuelan clerk types and
// what the field must read, or refuse with a sentence that shows how to write it.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <fstream>
#include <sstream>
#include <string>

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

  // CXNumeros.leer(texto) as JSON: {ok, valor} or {ok: false, error}.
  json leer(const std::string& texto) { return evaluar("CXNumeros.leer(" + json(texto).dump() + ")"); }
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

TEST_F(Lector, LeeLosNumerosComoLosEscribeUnVenezolano) {
  struct Caso {
    const char* escrito;
    double valor;
  };
  for (const Caso& c : {Caso{"1.500", 1500}, {"1.500,25", 1500.25}, {"1500,25", 1500.25}, {"1,5", 1.5},
                        {"1,500", 1.5}, {"-1.234.567,8", -1234567.8}, {"1.5", 1.5}, {"36.50", 36.5},
                        {"36.5000", 36.5}, {"Bs 1.500,00", 1500}, {"1 500,25", 1500.25}, {"$ 12,50", 12.5},
                        {"12", 12}, {"0,5", 0.5}, {"  7 ", 7}, {"Bs. 2.000.000", 2000000}, {"−3,5", -3.5},
                        {"-Bs 40", -40}, {"1\xc2\xa0" "234,5", 1234.5}}) {
    json r = leer(c.escrito);
    ASSERT_EQ(r["ok"], true) << c.escrito << " → " << r.dump();
    EXPECT_DOUBLE_EQ(r["valor"].get<double>(), c.valor) << c.escrito;
  }
}

TEST_F(Lector, RechazaLoQueNoEsUnNumeroODiceDosCosasYMuestraComoEscribirlo) {
  for (const char* escrito : {"0.500", "1.234.5", "1..5", "1,2,3", "12a", "", "   ", "1.2345.678", "Bs",
                              "1 50,2", "12.345.67", "1,5.000"}) {
    json r = leer(escrito);
    EXPECT_EQ(r["ok"], false) << "«" << escrito << "» → " << r.dump();
    std::string error = r.value("error", "");
    EXPECT_NE(error.find("1.234,56"), std::string::npos) << escrito << ": " << error;
  }
  // The ambiguous one says what the two readings are.
  std::string error = leer("0.500")["error"];
  EXPECT_NE(error.find("0,5"), std::string::npos) << error;
  EXPECT_NE(error.find("500"), std::string::npos) << error;
}

TEST_F(Lector, LosValoresGuardadosSeLeenEnLaFormaDelPrograma) {
  // What the workbook and the settings hold is the program's own text form:
  // "1.125" stored there is one and an eighth, never one thousand.
  EXPECT_EQ(evaluar("CXNumeros.guardado('1.125')"), 1.125);
  EXPECT_EQ(evaluar("CXNumeros.guardado('36.5000')"), 36.5);
  EXPECT_EQ(evaluar("CXNumeros.guardado(7)"), 7);
  EXPECT_EQ(evaluar("CXNumeros.guardado('1e+16')"), 1e16);
  // A number typed by hand into the workbook is read as a person wrote it.
  EXPECT_EQ(evaluar("CXNumeros.guardado('1.234,5')"), 1234.5);
  EXPECT_EQ(evaluar("CXNumeros.guardado('Mi negocio')"), nullptr);
}

}  // namespace
