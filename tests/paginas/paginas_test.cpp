// End-to-end tests of the pages: the program's real window, bridge and page
// kit, with the launcher and the three example templates, driven the way a
// person would (clicks, forms, a dropped file) by scripts evaluated in the page.
//
// The run needs a display (CTest starts it under xvfb-run). The home folder is
// a fresh folder with a copy of the repository's plantillas/. Two variables
// help looking at the pages by eye:
//   CX_CAPTURAS=<folder>   saves screenshots of the launcher and every view in both skins
//   CX_VENTANA=980x620     the window's size (default: the program's 1420 x 940)
// With CX_FRENTE=navegador the same suite runs in Debian's Chromium through the
// browser front end (ventana_de_ejemplos.h). There the program's questions are
// the page kit's dialog, answered with the keyboard as the GTK dialogs are.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "puente/api.h"
#include "app/arranque.h"
#include "puente/cierre_formulario.h"
#include "plataforma/plataforma.h"
#include "puente/tema.h"
#include "carpeta_prueba.h"
#include "casos_numeros.h"
#include "ventana_de_ejemplos.h"
#include "comun/json.h"
#include "e2e/x_dialogo.h"
#include "instalador/ubicacion.h"
#include "libro/libro.h"
#include "servidor_tasa.h"
#include "registro/ajustes.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/pestanas.h"
#include "registro/sin_guardar.h"
#include "x_dialogo.h"
#include "x_teclas.h"

// What a window manager's close button sends (x_cierre.cpp).
bool pedir_cierre(const std::string& pantalla, unsigned long ventana);

namespace fs = std::filesystem;

namespace {

prueba::Carpeta* CASA = nullptr;

// ---------- talking to the page ----------

json js(const std::string& guion) { return plataforma::evaluar(guion, 15000); }

// The page's answer to `guion`, or null while the page cannot answer (loading).
json intentar(const std::string& guion) {
  try {
    return js(guion);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Waits until the expression is truthy in the current page; false after `ms`.
bool esperar(const std::string& expr, int ms = 10000) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < fin) {
    json r = intentar("!!(" + expr + ")");
    if (r.is_boolean() && r.get<bool>()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A value computed in the page, passed through JSON.
json valor(const std::string& expr) {
  json t = js("JSON.stringify(" + expr + ")");
  return t.is_string() ? json::parse(t.get<std::string>()) : json();
}

std::string texto(const std::string& selector) {
  json t = js("(function(){var e=document.querySelector(" + json(selector).dump() +
              ");return e?e.textContent.trim():null})()");
  return t.is_string() ? t.get<std::string>() : "<no está>";
}

void clic(const std::string& selector) {
  json r = js("(function(){var e=document.querySelector(" + json(selector).dump() +
              ");if(!e)return false;e.click();return true})()");
  ASSERT_TRUE(r.is_boolean() && r.get<bool>()) << "no encuentro " << selector;
}

void escribir_campo(const std::string& selector, const std::string& v) {
  json r = js("(function(){var e=document.querySelector(" + json(selector).dump() +
              ");if(!e)return false;e.value=" + json(v).dump() +
              ";e.dispatchEvent(new Event('input',{bubbles:true}));"
              "e.dispatchEvent(new Event('change',{bubbles:true}));return true})()");
  ASSERT_TRUE(r.is_boolean() && r.get<bool>()) << "no encuentro " << selector;
}

int contar(const std::string& selector) {
  return js("document.querySelectorAll(" + json(selector).dump() + ").length").get<int>();
}

// ---------- moving the window ----------

// Marks the page shown now, so that a wait for the next page does not take it
// for the new one.
void marcar() { intentar("window.__cxViejo=true"); }

// Waits until a fresh launcher page has drawn its cards.
bool en_lanzador() {
  return esperar("!window.__cxViejo && document.documentElement.hasAttribute('data-lanzador') && "
                 "document.querySelector('.pl, .vacio')");
}

// Waits until the view of `id` shows and has loaded its snapshot into E.
bool en_vista(const std::string& id) {
  return esperar("!window.__cxViejo && document.documentElement.dataset.plantilla===" + json(id).dump() +
                 " && typeof E!=='undefined' && !!E && document.querySelectorAll('.pl-tab').length>0");
}

// Bridge time the page takes: waits until `hecho` holds, polling.
bool esperar_que(const std::function<bool()>& hecho, int ms = 5000) {
  auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!hecho()) {
    if (std::chrono::steady_clock::now() > fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void abrir(const std::string& id) {
  marcar();
  app::API().abrir(id);
}

void al_lanzador() {
  if (intentar("document.documentElement.hasAttribute('data-lanzador')") == true) {
    // Already there: a move would change only the address's fragment, so the
    // page is only asked to draw its cards again.
    intentar("window.__cxViejo=false,Lanzador.refrescar(),true");
  } else {
    marcar();
    app::API().volver();
  }
  ASSERT_TRUE(en_lanzador());
}

// From no open tab to two: inventario, then cuentas-por-cobrar (shown).
void dos_pestanas() {
  al_lanzador();
  {
    registro::Candado c(registro::cerrojo());
    registro::ABIERTAS.clear();
  }
  abrir("inventario");
  ASSERT_TRUE(en_vista("inventario"));
  abrir("cuentas-por-cobrar");
  ASSERT_TRUE(en_vista("cuentas-por-cobrar"));
  ASSERT_TRUE(esperar("document.querySelectorAll('.pl-tab').length===2"));
}

void captura(const std::string& nombre) {
  const char* dir = std::getenv("CX_CAPTURAS");
  if (!dir || !*dir || nombre.empty()) return;
  fs::create_directories(dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));  // let the window repaint
  std::string orden = "import -window root '" + (fs::path(dir) / (nombre + ".png")).string() + "'";
  if (std::system(orden.c_str()) != 0) std::fprintf(stderr, "no pude sacar la captura %s\n", nombre.c_str());
}

// Both skins of the current page, for looking at by eye.
void capturas(const std::string& nombre) {
  if (!std::getenv("CX_CAPTURAS")) return;
  js("CX.aplicarTema('claro')");
  captura(nombre + "-claro");
  js("CX.aplicarTema('oscuro')");
  captura(nombre + "-oscuro");
  js("CX.aplicarTema(" + json(app::API().tema()["tema"] == "claro" ? "claro" : "oscuro").dump() + ")");
}

std::string correr(const std::string& orden) {
  std::string salida;
  FILE* p = popen(orden.c_str(), "r");
  if (!p) return salida;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) salida.append(buf, n);
  pclose(p);
  return salida;
}

std::string workbook_de(const std::string& id) {
  registro::Candado c(registro::cerrojo());
  const auto* e = registro::PLANTILLAS.buscar(id);
  return e ? e->xlsx : "";
}

// The Panel sheet of a workbook as LibreOffice computes it: rows of cells.
std::vector<std::vector<std::string>> panel_calculado(const std::string& xlsx) {
  prueba::Carpeta tmp;
  std::string orden = "cd '" + tmp.str() + "' && HOME='" + tmp.str() +
                      "' timeout 180 soffice --headless --norestore --convert-to "
                      "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,1' '" +
                      xlsx + "' --outdir '" + tmp.str() + "' >/dev/null 2>&1";
  std::system(orden.c_str());
  std::vector<std::vector<std::string>> filas;
  for (const auto& f : fs::directory_iterator(tmp.ruta)) {
    if (f.path().extension() != ".csv") continue;
    std::istringstream s(prueba::leer(f.path().string()));
    std::string linea;
    while (std::getline(s, linea)) {
      std::vector<std::string> celdas;
      std::string c;
      bool comillas = false;
      for (char ch : linea) {
        if (ch == '"') comillas = !comillas;
        else if (ch == ',' && !comillas) { celdas.push_back(c); c.clear(); }
        else c += ch;
      }
      celdas.push_back(c);
      filas.push_back(celdas);
    }
  }
  return filas;
}

double numero(const std::vector<std::vector<std::string>>& h, int fila, int col) {
  if (fila - 1 >= (int)h.size() || col - 1 >= (int)h[fila - 1].size()) return -1e300;
  try {
    size_t usados = 0;
    const std::string& t = h[fila - 1][col - 1];
    double v = std::stod(t, &usados);
    return usados == t.size() ? v : -1e300;
  } catch (...) {
    return -1e300;
  }
}

// ---------- a person's keyboard, through the X server ----------

std::string pantalla() {
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

// The program's window: the GTK one by its title; in the browser (whose
// title is the page's) the browser's window.
unsigned long ventana_principal() {
  if (!prueba::en_navegador()) return prueba::ventana_titulada(pantalla(), "Cuadrix");
  long pid = std::atol(prueba::leer(prueba::pid_del_navegador(*CASA).string()).c_str());
  return prueba::ventana_de_proceso(pantalla(), pid);
}

// In the browser a page the window has just moved to takes the keyboard a
// moment after it shows: keys sent before then are lost. Waits for it.
void listo_para_teclas(unsigned long w) {
  if (!prueba::en_navegador()) return;
  ASSERT_TRUE(prueba::dar_foco(pantalla(), w));
  ASSERT_TRUE(esperar("document.hasFocus()")) << "the page never took the keyboard";
}

// Presses a key on the program's window with the modifiers `con` held.
void tecla(const std::string& nombre, const std::vector<std::string>& con = {}) {
  unsigned long w = ventana_principal();
  ASSERT_NE(w, 0u) << "no encuentro la ventana de Cuadrix";
  ASSERT_NO_FATAL_FAILURE(listo_para_teclas(w));
  ASSERT_TRUE(prueba::teclear(pantalla(), w, nombre, con)) << nombre;
}
const std::vector<std::string> CTRL = {"Control_L"};
const std::vector<std::string> CTRL_MAYUS = {"Control_L", "Shift_L"};

// Types `t` into the control that has the focus in the page.
void teclear(const std::string& t) {
  unsigned long w = ventana_principal();
  ASSERT_NE(w, 0u) << "no encuentro la ventana de Cuadrix";
  ASSERT_NO_FATAL_FAILURE(listo_para_teclas(w));
  ASSERT_TRUE(prueba::escribir(pantalla(), w, t)) << t;
}

void enfocar(const std::string& selector) {
  json r = js("(function(){var e=document.querySelector(" + json(selector).dump() +
              ");if(!e)return false;e.focus();return document.activeElement===e})()");
  ASSERT_TRUE(r.is_boolean() && r.get<bool>()) << "no puedo enfocar " << selector;
}

// ---------- the three example templates ----------

struct Ejemplo {
  std::string id, hoja, corto, titulo;
  // Form fields of a new row (selector -> text typed) and the key it gets.
  std::vector<std::pair<std::string, std::string>> campos;
  std::string clave_k, clave_nueva;  // key column, and the new row's key ("" = automatic)
};

const std::vector<Ejemplo> EJEMPLOS = {
    {"arqueo-caja", "Movimientos", "Arqueo de caja", "Arqueo de caja · Cuadrix",
     {{"#ed-concepto", "Venta de prueba"}, {"#ed-monto_bs", "1.234,56"}, {"#ed-monto_usd", "3,5"}},
     "id", ""},
    {"inventario", "Productos", "Inventario", "Inventario · Cuadrix",
     {{"#ed-codigo", "PRU-999"}, {"#ed-producto", "Producto de prueba"}, {"#ed-categoria", "Otros"},
      {"#ed-existencia", "7"}, {"#ed-minimo", "2"}, {"#ed-costo_usd", "1,5"}, {"#ed-precio_usd", "2"}},
     "codigo", "PRU-999"},
    {"cuentas-por-cobrar", "Facturas", "Por cobrar", "Cuentas por cobrar · Cuadrix",
     {{"#ed-cliente", "Cliente de prueba"}, {"#ed-monto_usd", "80"}, {"#ed-abonado_usd", "10"}},
     "numero", "F-0107"},
};

void abrir_por_tarjeta(const std::string& id) {
  al_lanzador();
  marcar();
  clic(".pl[data-id=\"" + id + "\"]");
  ASSERT_TRUE(en_vista(id)) << "la vista de " << id << " no cargó";
}

class Paginas : public ::testing::Test {
 protected:
  void SetUp() override { registro::guardar_tema("oscuro"); }
};

// ---------- the launcher ----------

TEST_F(Paginas, LanzadorDibujaUnaTarjetaPorPlantillaEnElOrdenDeLaLista) {
  al_lanzador();
  json lista = app::API().plantillas()["lista"];
  ASSERT_EQ(lista.size(), 3u);
  json ids = json::array();
  for (const auto& t : lista) ids.push_back(t["id"]);
  EXPECT_EQ(valor("[].map.call(document.querySelectorAll('.pl'),function(e){return e.dataset.id})"), ids);
  EXPECT_EQ(texto(".pl[data-id=\"inventario\"] h2"), "Inventario");
  // A build inside a temporary folder (a clone under /tmp) rightly shows the notice.
  const int temporal = instalador::_en_temporal(CASA->str()) ? 1 : 0;
  EXPECT_EQ(contar(".aviso-temp"), temporal);
  EXPECT_EQ(contar(".alto.on"), temporal);
  // The launcher probe of the self-test, as it evaluates it.
  json sonda = json::parse(js("JSON.stringify({aviso:!!document.querySelector('.alto.on'),tarjetas:document."
                              "querySelectorAll('.pl').length,franja:!!document.querySelector('.aviso-temp'),"
                              "tema:document.documentElement.dataset.tema})")
                               .get<std::string>());
  EXPECT_EQ(sonda["tarjetas"], 3);
  EXPECT_EQ(sonda["tema"], "oscuro");
  capturas("lanzador");
}

TEST_F(Paginas, LanzadorSinPlantillasExplicaComoAgregarUna) {
  al_lanzador();
  fs::path p = CASA->ruta / "Plantillas", fuera = CASA->ruta / "apartadas";
  fs::rename(p, fuera);
  struct Devolver {  // the templates come back whatever happens below
    fs::path p, fuera;
    void ahora() {
      if (!fs::exists(fuera)) return;
      fs::remove_all(p);
      fs::rename(fuera, p);
    }
    ~Devolver() { ahora(); }
  } devolver{p, fuera};
  js("Lanzador.refrescar(),true");
  bool vacio = esperar("document.querySelectorAll('.pl').length===0 && document.querySelector('.vacio')");
  std::string t = vacio ? texto(".vacio") : "";
  capturas("lanzador-vacio");
  devolver.ahora();
  js("Lanzador.refrescar(),true");
  ASSERT_TRUE(vacio);
  EXPECT_NE(t.find("Todavía no tienes plantillas"), std::string::npos) << t;
  EXPECT_NE(t.find(".zip"), std::string::npos) << t;
  EXPECT_NE(t.find(p.string()), std::string::npos) << "la ruta de la carpeta: " << t;
  EXPECT_TRUE(esperar("document.querySelectorAll('.pl').length===3"));
}

TEST_F(Paginas, LanzadorAvisaCuandoCorreDesdeUnaCarpetaTemporal) {
  al_lanzador();
  std::string antes = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  // The home folder counts as temporary when it lies inside the system's
  // temporary folder.
  setenv("TMPDIR", CASA->ruta.parent_path().c_str(), 1);
  js("Lanzador.refrescar(),true");
  // Waited for whole: a list asked for earlier (the window's focus asks too)
  // may still arrive and draw the launcher once more meanwhile.
  bool visto = esperar("document.querySelector('.alto.on') && document.querySelector('.aviso-temp') && "
                       "document.querySelector('.alto.on p').textContent.indexOf('carpeta temporal')>=0 && "
                       "document.querySelectorAll('.alto.on button').length===1");
  std::string t = texto(".alto.on") + " | ubicacion: " + app::API().plantillas()["ubicacion"].dump() +
                  " | pagina: " + js("document.body.innerText.slice(0,100)").dump();
  captura("lanzador-temporal");
  if (antes.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", antes.c_str(), 1);
  js("Lanzador.refrescar(),true");
  EXPECT_TRUE(visto) << "the notice with its sentence and the button that closes the program: " << t;
  if (instalador::_en_temporal(CASA->str()))  // the build itself lies in a temporary folder
    EXPECT_TRUE(esperar("document.querySelector('.alto.on') && document.querySelector('.aviso-temp')"));
  else
    EXPECT_TRUE(esperar("!document.querySelector('.alto.on') && !document.querySelector('.aviso-temp')"));
}

TEST_F(Paginas, LanzadorDiceDondeQuedaronLosCambiosQueNoSePudieronGuardar) {
  std::string copia;
  {
    registro::Candado c(registro::cerrojo());
    registro::cargar("arqueo-caja");
    copia = registro::guardar_sin_guardar("arqueo-caja");
  }
  al_lanzador();
  ASSERT_TRUE(esperar("!document.getElementById('sin-guardar').hidden"));
  std::string t = texto("#sin-guardar");
  capturas("lanzador-sin-guardar");
  EXPECT_NE(t.find("no se pudieron guardar"), std::string::npos) << t;
  EXPECT_NE(t.find("No se perdió nada"), std::string::npos) << t;
  EXPECT_NE(t.find("Arqueo de caja"), std::string::npos) << t;
  EXPECT_NE(t.find(copia), std::string::npos) << t;
  EXPECT_EQ(contar("#sin-guardar li[data-copia]"), 1);
  EXPECT_EQ(contar("#sin-guardar-abrir"), 1);
  // Understood: it stays out of the way on the next visits of this run,
  // though the program still names it.
  clic("#sin-guardar-listo");
  EXPECT_TRUE(esperar("document.getElementById('sin-guardar').hidden"));
  EXPECT_EQ(app::API().plantillas()["sin_guardar"].size(), 1u);
  js("document.getElementById('sin-guardar').hidden=false,Lanzador.refrescar(),true");
  EXPECT_TRUE(esperar("document.getElementById('sin-guardar').hidden"));
  fs::remove(copia);
}

// The number reader that every page gets, in the engine that shows the pages:
// the same cases as the JavaScriptCore run (numeros_test.cpp).
TEST_F(Paginas, ElLectorDeNumerosDeLasPaginasLeeComoEnLaTabla) {
  al_lanzador();
  const prueba::Evaluar en_la_pagina = [](const std::string& e) { return valor(e); };
  EXPECT_EQ(prueba::fallos_al_leer(en_la_pagina), std::vector<std::string>{});
  EXPECT_EQ(prueba::fallos_al_rechazar(en_la_pagina), std::vector<std::string>{});
  EXPECT_EQ(prueba::fallos_al_leer_guardados(en_la_pagina), std::vector<std::string>{});
}

TEST_F(Paginas, ElegirTemaEnElLanzadorLoAplicaYLoGuarda) {
  al_lanzador();
  struct Caso {
    std::string tema, fondo, tinta;
  };
  for (const Caso& c : {Caso{"claro", "rgb(247, 248, 252)", "rgb(20, 20, 31)"},
                        Caso{"oscuro", "rgb(10, 10, 17)", ""}}) {
    clic(".temas button[data-tema=\"" + c.tema + "\"]");
    EXPECT_EQ(js("document.documentElement.dataset.tema"), c.tema);
    EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"), c.fondo);
    if (!c.tinta.empty()) {
      EXPECT_EQ(js("getComputedStyle(document.body).color"), c.tinta);
    }
    EXPECT_EQ(js("document.querySelector('.temas [aria-pressed=\"true\"]').dataset.tema"), c.tema);
    EXPECT_TRUE(esperar_que([&] { return registro::tema() == c.tema; })) << c.tema;
  }
  clic(".temas button[data-tema=\"sistema\"]");
  // "sistema" comes back through the program, which knows the system's mode.
  ASSERT_TRUE(esperar("location.hash.indexOf('tema=sistema')>=0"));
  EXPECT_TRUE(esperar("document.documentElement.dataset.tema===" + json(app::piel_actual()).dump()));
  EXPECT_EQ(registro::tema(), "sistema");
  EXPECT_EQ(js("document.querySelector('.temas [aria-pressed=\"true\"]').dataset.tema"), "sistema");
}

// Builds a package from a folder of the repository's plantillas/ and returns its bytes.
std::string paquete(const std::string& carpeta, const std::string& id_nuevo = "") {
  prueba::Carpeta tmp;
  fs::copy(fs::path(CX_FUENTE) / "plantillas" / carpeta, tmp.ruta / carpeta, fs::copy_options::recursive);
  if (!id_nuevo.empty()) {
    std::string m = prueba::leer((tmp.ruta / carpeta / "plantilla.json").string());
    json j = json::parse(m);
    j["id"] = id_nuevo;
    j["nombre"] = "Plantilla soltada";
    prueba::escribir((tmp.ruta / carpeta / "plantilla.json").string(), j.dump(2));
  }
  correr("cd '" + tmp.str() + "' && zip -qr p.zip '" + carpeta + "'");
  return prueba::leer((tmp.ruta / "p.zip").string());
}

// The rows of a template's workbook as its manifest reads them.
json filas_de(const std::string& id) {
  registro::Candado c(registro::cerrojo());
  const auto* e = registro::PLANTILLAS.buscar(id);
  return e ? libro::leer(*e->man, e->xlsx)["hojas"] : json();
}

// Whether the window has closed: the program can no longer ask it anything.
bool sin_ventana() {
  try {
    plataforma::evaluar("1", 2000);
    return false;
  } catch (const std::exception& e) {
    return std::string(e.what()) == "No hay ventana.";
  }
}

// Answers the program's question titled `titulo` as a person would, with the
// keyboard: `tecla` is "Escape" or the first letter of a button, which
// Alt+letter presses. The question is a dialog of the desktop's own in both
// front ends (in the browser too: a page could answer a question drawn in it).
// The screenshot `foto` is taken while the question shows. True once it is gone.
bool contestar(const std::string& titulo, const std::string& tecla, const std::string& foto = "") {
  const bool escape = tecla == "Escape";
  unsigned long d = 0;
  esperar_que([&] { return (d = prueba::ventana_titulada(pantalla(), titulo)) != 0 && prueba::a_la_vista(pantalla(), d); },
              60000);
  if (!d || !prueba::a_la_vista(pantalla(), d)) return false;
  captura(foto);
  if (!prueba::pulsar(pantalla(), d, tecla, !escape)) return false;
  return esperar_que([&] { return prueba::ventana_titulada(pantalla(), titulo) == 0; }, 20000);
}

// The browser window's own close button (the window manager's request) while
// the page holds typed, unsaved input: the browser asks whether to leave the
// page, in a dialog of its own drawn inside the window, which holds the page
// still until it is answered. `tecla` answers it: Escape stays, Return leaves.
// A listener counts the page's beforeunload events (window.__cxSalidas), so
// that the page going still is known to be that question. False when the
// page never went still.
bool cerrar_el_navegador(const std::string& tecla) {
  js("window.__cxSalidas=window.__cxSalidas||0,window.__cxContando||(window.__cxContando=true,"
     "addEventListener('beforeunload',function(){window.__cxSalidas++})),true");
  unsigned long w = ventana_principal();
  if (!w || !pedir_cierre(pantalla(), w)) return false;
  // Still: a script as short as "1" gets no answer in 5 s.
  bool quieta = false;
  esperar_que(
      [&] {
        try {
          plataforma::evaluar("1", 5000);
          return false;
        } catch (const std::exception& e) {
          quieta = std::string(e.what()) == "La página no respondió a tiempo.";
          return true;  // still, or gone without asking
        }
      },
      30000);
  return quieta && prueba::teclear(pantalla(), w, tecla);
}

// Answers the program's question before replacing a template (r: «Reemplazar», c: «Cancelar»).
bool responder(const std::string& tecla) { return contestar("Reemplazar plantilla", tecla); }

// Drops a file on the launcher window as a person would: a drop event that
// carries the file, handled by the page's own drop handler.
void soltar(const std::string& nombre, const std::string& bytes) {
  static const char* B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    b += {B64[v >> 18], B64[(v >> 12) & 63], B64[(v >> 6) & 63], B64[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    b += {B64[v >> 18], B64[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    b += {B64[v >> 18], B64[(v >> 12) & 63], B64[(v >> 6) & 63], '='};
  }
  json r = js("(function(){var s=atob(" + json(b).dump() +
              "),u=new Uint8Array(s.length);for(var i=0;i<s.length;i++)u[i]=s.charCodeAt(i);"
              "var f=new File([u]," + json(nombre).dump() +
              ",{type:'application/zip'});var d=new DataTransfer();d.items.add(f);"
              "window.dispatchEvent(new DragEvent('drop',{dataTransfer:d,bubbles:true,cancelable:true}));"
              "return true})()");
  ASSERT_TRUE(r.is_boolean() && r.get<bool>());
}

TEST_F(Paginas, SoltarUnZipEnElLanzadorInstalaYDiceQuePaso) {
  al_lanzador();
  // A new template: installed, and its card shows.
  soltar("nueva.zip", paquete("inventario", "soltada"));
  ASSERT_TRUE(esperar("!document.getElementById('resultado').hidden && document.querySelector('.pl[data-id=\"soltada\"]')"));
  EXPECT_NE(texto("#resultado [data-instalada=\"soltada\"]").find("instalada"), std::string::npos);
  EXPECT_EQ(contar(".pl"), 4);
  EXPECT_TRUE(fs::exists(CASA->ruta / "Plantillas/soltada/vista.html"));
  captura("lanzador-instalada");

  // Over an installed template that has a workbook, the program asks first.
  // «Cancelar»: nothing changes, and the launcher says so without hiding
  // anything. «Reemplazar»: updated, the data kept.
  app::API().estado("arqueo-caja");  // writes its first workbook, and stays loaded
  std::string libro = workbook_de("arqueo-caja");
  ASSERT_TRUE(fs::exists(libro));
  const json antes = filas_de("arqueo-caja");
  const fs::path vista = CASA->ruta / "Plantillas/arqueo-caja/vista.html";
  const auto vista_antes = fs::last_write_time(vista);
  js("document.getElementById('resultado').hidden=true");
  soltar("arqueo-caja.zip", paquete("arqueo-caja"));
  ASSERT_TRUE(responder("c"));
  EXPECT_TRUE(esperar("[].some.call(document.querySelectorAll('.cx-aviso'), function (a) {"
                      " return a.textContent.indexOf('No se instaló nada') >= 0; })"))
      << texto(".cx-avisos");
  EXPECT_TRUE(js("document.getElementById('resultado').hidden").get<bool>());
  EXPECT_EQ(fs::last_write_time(vista), vista_antes);  // not even rewritten
  soltar("arqueo-caja.zip", paquete("arqueo-caja"));
  ASSERT_TRUE(responder("r"));
  ASSERT_TRUE(esperar("!document.getElementById('resultado').hidden"));
  std::string t = texto("#resultado [data-instalada=\"arqueo-caja\"]");
  EXPECT_NE(t.find("actualizada"), std::string::npos) << t;
  EXPECT_NE(t.find("Tus datos se conservaron"), std::string::npos) << t;
  EXPECT_EQ(filas_de("arqueo-caja"), antes);
  EXPECT_NE(fs::last_write_time(vista), vista_antes);  // the package's
  // The update dropped the loaded state: without its workbook the template is
  // again one never opened, as the later tests expect.
  fs::remove(libro);

  // What cannot be installed says why, and nothing changes.
  struct Caso {
    std::string nombre, bytes, dice;
  };
  for (const Caso& c : {Caso{"roto.zip", "esto no es un zip", "Ese archivo no es un .zip válido."},
                        Caso{"foto.png", "PNG", "no es un archivo .zip"}}) {
    js("document.getElementById('resultado').hidden=true");
    soltar(c.nombre, c.bytes);
    ASSERT_TRUE(esperar("!document.getElementById('resultado').hidden")) << c.nombre;
    EXPECT_NE(texto("#resultado").find(c.dice), std::string::npos) << texto("#resultado");
    EXPECT_EQ(contar(".pl"), 4) << c.nombre;
  }
  fs::remove_all(CASA->ruta / "Plantillas/soltada");
  js("Lanzador.refrescar(),true");
  EXPECT_TRUE(esperar("document.querySelectorAll('.pl').length===3"));
}

// ---------- the template views ----------

TEST_F(Paginas, CadaVistaAbreDibujaGuardaYBorraUnaFila) {
  for (const Ejemplo& x : EJEMPLOS) {
    SCOPED_TRACE(x.id);
    abrir_por_tarjeta(x.id);
    size_t n = app::API().estado(x.id)["hojas"][x.hoja].size();
    ASSERT_GT(n, 3u) << "datos de ejemplo";
    EXPECT_EQ(js("document.title"), x.titulo);
    EXPECT_EQ(contar("#tabla tbody tr"), (int)n);
    EXPECT_FALSE(texto(".kpi .val").empty());
    EXPECT_EQ(texto(".pl-tab[aria-current] .pl-txt"), x.corto);
    EXPECT_EQ(contar(".pl-x[data-x=\"" + x.id + "\"]"), 1);
    EXPECT_EQ(texto("[data-cx-guardado]"), "✓ guardado") << "the first opening writes the workbook";
    capturas(x.id);

    // A new row through the page's own form.
    clic("#nuevo");
    ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
    for (const auto& [sel, v] : x.campos) escribir_campo(sel, v);
    captura(x.id + "-formulario");
    clic(".cx-form .cx-guardar");
    ASSERT_TRUE(esperar("!document.querySelector('.cx-form') && document.querySelectorAll('#tabla tbody tr').length===" +
                        std::to_string(n + 1)))
        << texto(".cx-form-error");
    json filas = app::API().estado(x.id)["hojas"][x.hoja];
    ASSERT_EQ(filas.size(), n + 1);
    json nueva;
    for (const auto& f : filas)
      if (x.clave_nueva.empty() ? f[x.clave_k] == (int)n + 1 : f[x.clave_k] == x.clave_nueva) nueva = f;
    ASSERT_FALSE(nueva.is_null()) << filas.back().dump();
    EXPECT_EQ(js("E.guardado.ok"), true);
    EXPECT_EQ(texto("[data-cx-guardado]"), "✓ guardado");

    // Deleting asks first; "No" keeps the row, "Sí" deletes it.
    std::string boton = "[data-borrar=\"" + nueva[x.clave_k].dump() + "\"]";
    if (nueva[x.clave_k].is_string()) boton = "[data-borrar=\"" + nueva[x.clave_k].get<std::string>() + "\"]";
    clic(boton);
    ASSERT_TRUE(esperar("document.querySelector('.cx-modal .cx-si')"));
    clic(".cx-modal-botones .btn:not(.cx-si)");
    EXPECT_TRUE(esperar("!document.querySelector('.cx-modal')"));
    EXPECT_EQ(app::API().estado(x.id)["hojas"][x.hoja].size(), n + 1);
    clic(boton);
    ASSERT_TRUE(esperar("document.querySelector('.cx-modal .cx-si')"));
    clic(".cx-modal .cx-si");
    ASSERT_TRUE(esperar("document.querySelectorAll('#tabla tbody tr').length===" + std::to_string(n)));
    EXPECT_EQ(app::API().estado(x.id)["hojas"][x.hoja].size(), n);
  }
}

TEST_F(Paginas, ElFormularioRechazaLoQueNoEsUnNumero) {
  abrir_por_tarjeta("arqueo-caja");
  size_t n = app::API().estado("arqueo-caja")["hojas"]["Movimientos"].size();
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  escribir_campo("#ed-concepto", "Algo");
  struct Caso {
    std::string bs, usd, dice;
  };
  for (const Caso& c : {Caso{"doce", "", "no es un número"}, Caso{"0.500", "", "de dos maneras"},
                        Caso{"", "", "Pon el monto"}, Caso{"-5", "", "no puede ser menor que 0"}}) {
    escribir_campo("#ed-monto_bs", c.bs);
    escribir_campo("#ed-monto_usd", c.usd);
    clic(".cx-form .cx-guardar");
    EXPECT_NE(texto(".cx-form-error").find(c.dice), std::string::npos) << c.bs << " → " << texto(".cx-form-error");
  }
  clic(".cx-modal-botones .btn:not(.cx-guardar)");
  EXPECT_TRUE(esperar("!document.querySelector('.cx-form')"));
  EXPECT_EQ(app::API().estado("arqueo-caja")["hojas"]["Movimientos"].size(), n);
}

TEST_F(Paginas, ElFormularioLeeMontosYFechasComoLosEscribeElCajero) {
  abrir_por_tarjeta("arqueo-caja");
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  escribir_campo("#ed-concepto", "Venta al mayor");
  escribir_campo("#ed-monto_bs", "1.500");
  // The field says what it read before anything is saved.
  EXPECT_EQ(texto("#ed-monto_bs + .cx-lee"), "= Bs 1.500,00");
  escribir_campo("#ed-monto_usd", "");
  // A date the calendar never had is refused; one typed dd/mm/aaaa is taken.
  escribir_campo("#ed-fecha", "31/02/2026");
  clic(".cx-form .cx-guardar");
  EXPECT_NE(texto(".cx-form-error").find("no es una fecha"), std::string::npos) << texto(".cx-form-error");
  escribir_campo("#ed-fecha", "5/1/2026");
  // The calendar shows that month and picking a day fills the field.
  clic("#ed-fecha ~ .cx-cal-btn");
  ASSERT_TRUE(esperar("document.querySelector('.cx-calendario [data-dia=\"2026-01-05\"].elegido')"));
  clic(".cx-calendario [data-dia=\"2026-01-06\"]");
  EXPECT_EQ(js("document.getElementById('ed-fecha').value"), "06/01/2026");
  clic(".cx-form .cx-guardar");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-form')")) << texto(".cx-form-error");
  json nueva;
  ASSERT_TRUE(esperar_que([&] {
    json e = app::API().estado("arqueo-caja");
    for (const auto& f : e["hojas"]["Movimientos"])
      if (f["concepto"] == "Venta al mayor") nueva = f;
    return !nueva.is_null();
  }));
  EXPECT_EQ(nueva["monto_bs"], 1500) << nueva.dump();
  EXPECT_EQ(nueva["fecha"], "2026-01-06") << "stored as ISO text";
  std::string celda = "#tabla tr[data-id=\"" + nueva["id"].dump() + "\"] td:nth-child(2)";
  EXPECT_TRUE(esperar("document.querySelector('" + celda + "')"));
  EXPECT_EQ(texto(celda), "06/01/2026");
  app::API().fila_borrar("arqueo-caja", "Movimientos", nueva["id"]);
}

// Every control a person can reach, outside the part of the page they can see
// without a sideways scroll: in the window, and in every box that clips.
const char* FUERA_DE_VISTA = R"((function () {
  var w = document.documentElement.clientWidth, fuera = [];
  if (document.documentElement.scrollWidth > w + 1)
    fuera.push('la página se corre de lado: ' + document.documentElement.scrollWidth + ' > ' + w);
  document.querySelectorAll('button, a, input, select, [role=button]').forEach(function (e) {
    var r = e.getBoundingClientRect();
    if (!r.width && !r.height) return;
    var izq = 0, der = w;
    for (var p = e.parentElement; p && p !== document.documentElement; p = p.parentElement) {
      if (getComputedStyle(p).overflowX === 'visible') continue;
      var q = p.getBoundingClientRect();
      izq = Math.max(izq, q.left); der = Math.min(der, q.right);
    }
    if (r.left < izq - 1 || r.right > der + 1)
      fuera.push((e.getAttribute('aria-label') || e.textContent.trim() || e.id || e.tagName).slice(0, 30) +
                 ' [' + Math.round(r.left) + ', ' + Math.round(r.right) + '] fuera de [' + Math.round(izq) + ', ' + Math.round(der) + ']');
  });
  // A KPI's amount shows whole, however large.
  document.querySelectorAll('.kpi .val').forEach(function (v) {
    if (v.scrollWidth > v.clientWidth + 1) fuera.push('KPI cortado: ' + v.textContent);
  });
  return fuera;
})())";

TEST_F(Paginas, CadaVistaMuestraSusControlesSinCorrerseDeLado) {
  int ancho = js("window.innerWidth").get<int>();
  for (const Ejemplo& x : EJEMPLOS) {
    SCOPED_TRACE(x.id + " a " + std::to_string(ancho) + " px");
    abrir_por_tarjeta(x.id);
    // The largest amounts a shop shows.
    js("document.querySelectorAll('.kpi .val')[0].textContent='Bs 16.775.092.431,25',CX.ajustarKpis(),true");
    for (const char* piel : {"claro", "oscuro"}) {
      js(std::string("CX.aplicarTema('") + piel + "')");
      EXPECT_EQ(valor(FUERA_DE_VISTA), json::array()) << piel;
      captura(x.id + "-" + std::to_string(ancho) + "-" + piel);
    }
    clic("#nuevo");
    ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
    EXPECT_EQ(valor(FUERA_DE_VISTA), json::array()) << "el formulario";
    captura(x.id + "-" + std::to_string(ancho) + "-formulario");
    clic(".cx-modal-botones .btn:not(.cx-guardar)");
    ASSERT_TRUE(esperar("!document.querySelector('.cx-form')"));
  }
}

TEST_F(Paginas, UnaHojaDeDiezMilFilasDibujaSoloLoQueSeVeYBuscaYOrdenaEnTodas) {
  abrir_por_tarjeta("arqueo-caja");
  js(R"((function () {
    var s = JSON.parse(JSON.stringify(E)), base = s.hojas.Movimientos[0], l = [];
    for (var i = 1; i <= 10000; i++)
      l.push({ id: i, fecha: '2026-01-01', tipo: 'Entrada', metodo: 'Efectivo', concepto: 'Fila ' + i, monto_bs: i, monto_usd: 0 });
    window.__antes = E;
    CX.poner(Object.assign(s, { hojas: { Movimientos: l } }));
    return true;
  })())");
  const std::string filas = "document.querySelectorAll('#tabla tbody tr:not(.cx-hueco)')";
  int dibujadas = js(filas + ".length").get<int>();
  EXPECT_GT(dibujadas, 5);
  EXPECT_LT(dibujadas, 200) << "only the rows in sight are drawn";
  EXPECT_EQ(texto(".cx-tabla-pie"), "10.000 filas");
  EXPECT_EQ(texto(".kpi .val"), "Bs 50.005.000,00") << "the totals count every row";
  EXPECT_EQ(js(filas + "[0].dataset.id"), "10000") << "newest first";
  captura("arqueo-caja-10000");
  // The end of the list is reached by scrolling.
  js("document.querySelector('.tabla-caja').scrollTop=1e9,true");
  EXPECT_TRUE(esperar("document.querySelector('#tabla tr[data-id=\"1\"]')"));
  captura("arqueo-caja-10000-final");
  // The search looks in every row, not only those drawn.
  escribir_campo("#buscar", "fila 9999");
  EXPECT_TRUE(esperar(filas + ".length===1 && " + filas + "[0].dataset.id==='9999'"));
  EXPECT_EQ(texto(".cx-tabla-pie"), "1 de 10.000 filas");
  // A heading chosen while searching sorts the matches only (Fila 99, 990-999,
  // 9900-9999); emptying the search brings every row back in that order.
  escribir_campo("#buscar", "fila 99");
  clic("#tabla th:nth-child(6) .cx-orden");
  EXPECT_EQ(texto(".cx-tabla-pie"), "111 de 10.000 filas");
  EXPECT_EQ(js(filas + "[0].dataset.id"), "99");
  EXPECT_EQ(js(filas + "[1].dataset.id"), "990");
  escribir_campo("#buscar", "");
  EXPECT_EQ(texto(".cx-tabla-pie"), "10.000 filas");
  EXPECT_EQ(js(filas + "[0].dataset.id"), "1") << "a heading sorts by its column";
  EXPECT_EQ(js("document.querySelector('#tabla th:nth-child(6)').getAttribute('aria-sort')"), "ascending");
  js("document.querySelector('.tabla-caja').scrollTop=1e9,true");
  EXPECT_TRUE(esperar("document.querySelector('#tabla tr[data-id=\"10000\"]')")) << "the end, in the chosen order";
  js("document.querySelector('.tabla-caja').scrollTop=0,true");
  EXPECT_TRUE(esperar(filas + "[0].dataset.id==='1'"));
  // A second click on the same heading sorts the other way.
  clic("#tabla th:nth-child(6) .cx-orden");
  EXPECT_EQ(js(filas + "[0].dataset.id"), "10000");
  clic("#tabla th:nth-child(6) .cx-orden");
  EXPECT_EQ(js(filas + "[0].dataset.id"), "1");
  EXPECT_EQ(js("document.querySelector('#tabla th:nth-child(6)').getAttribute('aria-sort')"), "ascending");
  clic("#tabla th:nth-child(6) .cx-orden");
  EXPECT_EQ(js(filas + "[0].dataset.id"), "10000");
  js("CX.poner(window.__antes),true");
  EXPECT_TRUE(esperar(filas + ".length===E.hojas.Movimientos.length"));
}

// The summaries a view works out from its rows, on a small sheet whose
// answers are known, with ties and rows that must stay out.
TEST_F(Paginas, PorCobrarSumaOrdenaYNombraALosQueMasDeben) {
  abrir_por_tarjeta("cuentas-por-cobrar");
  // numero, cliente, days from today to the due date, amount, paid.
  js(R"((function () {
    var s = JSON.parse(JSON.stringify(E)), h = CX.hoyISO();
    var l = [['F-1', 'Ana', -3, 100, 0], ['F-2', 'Bea', 2, 50, 10], ['F-3', 'Ana', 30, 20, 20],
             ['F-4', 'Car', -10, 30, 0], ['F-5', 'Dan', 5, 40, 0], ['F-6', 'Eva', 60, 10, 0],
             ['F-7', 'Félix Núñez', 1, 5, 0]].map(function (x) {
      return { numero: x[0], cliente: x[1], telefono: '', emitida: CX.moverDias(h, -40), vence: CX.moverDias(h, x[2]),
               monto_usd: x[3], abonado_usd: x[4], nota: '' };
    });
    window.__antes = E;
    s.hojas.Facturas = l;
    CX.poner(s);
    return true;
  })())");
  json kpis = valor("[].map.call(document.querySelectorAll('.kpi'),function(k){return k.querySelector('.val').textContent+' | '+k.querySelector('.pie').textContent})");
  ASSERT_EQ(kpis.size(), 4u);
  EXPECT_EQ(kpis[0].get<std::string>().substr(0, 9), "$ 225,00 ") << "what is owed, paid invoices left out";
  EXPECT_EQ(kpis[1], "$ 130,00 | 2 facturas vencidas");
  EXPECT_EQ(kpis[2], "$ 85,00 | 3 facturas en 7 días");
  EXPECT_EQ(kpis[3], "$ 30,00 | abonos recibidos");
  // Owed first with the soonest due on top, the paid one last.
  EXPECT_EQ(valor("[].map.call(document.querySelectorAll('#tabla tbody tr'),function(t){return t.dataset.id})"),
            json({"F-4", "F-1", "F-7", "F-2", "F-5", "F-6", "F-3"}));
  // The five who owe most; Bea and Dan owe the same and keep the sheet's order.
  EXPECT_EQ(valor("[].map.call(document.querySelectorAll('#deudores li'),function(l){return l.textContent})"),
            json({"Ana$ 100,00", "Bea$ 40,00", "Dan$ 40,00", "Car$ 30,00", "Eva$ 10,00"}));
  // The search ignores case and accents, both ways.
  const std::string filas = "document.querySelectorAll('#tabla tbody tr:not(.cx-hueco):not(.vacia)')";
  for (const char* q : {"nunez", "NÚÑEZ", "félix", "FELIX"}) {
    SCOPED_TRACE(q);
    escribir_campo("#buscar", q);
    EXPECT_EQ(js(filas + ".length"), 1);
    EXPECT_EQ(js(filas + "[0].dataset.id"), "F-7");
  }
  escribir_campo("#buscar", "");
  js("CX.poner(window.__antes),true");
}

TEST_F(Paginas, InventarioListaLosOchoQueMasFaltanYCuentaElResto) {
  abrir_por_tarjeta("inventario");
  // codigo, existence, minimum: eleven at or under their minimum, P5 above it.
  js(R"((function () {
    var s = JSON.parse(JSON.stringify(E));
    var l = [['P1', 5, 5], ['P2', 0, 3], ['P3', 1, 3], ['P4', 0, 3], ['P5', 9, 2], ['P6', 2, 2], ['P7', 0, 10],
             ['P8', 1, 1], ['P9', 0, 1], ['P10', 3, 4], ['P11', 4, 4], ['P12', 0, 2]].map(function (x) {
      return { codigo: x[0], producto: 'Producto ' + x[0], categoria: 'Otros', existencia: x[1], minimo: x[2],
               costo_usd: 1, precio_usd: 2, actualizado: '' };
    });
    window.__antes = E;
    s.hojas.Productos = l;
    CX.poner(s);
    return true;
  })())");
  EXPECT_EQ(valor("[].map.call(document.querySelectorAll('#reponer li span:first-child'),function(l){return l.textContent.slice(9)})"),
            json({"P7", "P2", "P4", "P3", "P12", "P9", "P10", "P1"}))
      << "most lacking first; equal shortfalls in the sheet's order";
  EXPECT_EQ(texto("#reponer p"), "y 3 más: márcalos con «Solo por reponer».");
  EXPECT_EQ(valor("[].map.call(document.querySelectorAll('.kpi .val'),function(v){return v.textContent})"),
            json({"12", "11", "$ 25,00", "$ 50,00"}));
  js("CX.poner(window.__antes),true");
}

// A save brings the whole sheet again; what did not change keeps its elements
// (a repaint of the whole table is most of a save's cost on a slow display),
// and what did change, directly or through the rate, is drawn anew.
TEST_F(Paginas, UnGuardadoDibujaDeNuevoSoloLoQueCambio) {
  abrir_por_tarjeta("inventario");
  js("window.__antes=E,true");
  const std::string marcar =
      "document.querySelectorAll('#tabla tbody tr, #config input, .kpi').forEach(function(e){e.cxMarca=1}),true";
  const std::string marcadas =
      "[].filter.call(document.querySelectorAll('#tabla tbody tr'),function(t){return t.cxMarca}).length";
  const std::string cambiada = "document.querySelector('#tabla tr[data-id=\"'+window.__cod+'\"]')";
  int n = contar("#tabla tbody tr");
  ASSERT_GT(n, 3);
  js(marcar);
  // One product's stock and price change.
  js(R"((function () {
    var s = JSON.parse(JSON.stringify(E)), f = s.hojas.Productos[1];
    window.__cod = String(f.codigo);
    f.existencia = 4321; f.minimo = 0; f.precio_usd = 2;
    CX.poner(s);
    return true;
  })())");
  EXPECT_EQ(js(marcadas), n - 1) << "the other rows keep their elements";
  EXPECT_EQ(js("!!" + cambiada + ".cxMarca"), false);
  EXPECT_EQ(js(cambiada + ".querySelector('.existencia strong').textContent"), "4.321");
  EXPECT_EQ(js("!!document.querySelector('.kpi').cxMarca"), false) << "the units changed";
  EXPECT_EQ(js("document.getElementById('cfg-tasa_bcv').cxMarca"), 1) << "the settings did not change";
  // The rate changes: every row's price in Bs and the settings are drawn again.
  js(marcar);
  js("(function(){var s=JSON.parse(JSON.stringify(E));s.config.tasa_bcv='100.0000';CX.poner(s);return true})()");
  EXPECT_EQ(js(marcadas), 0);
  EXPECT_EQ(js(cambiada + ".lastChild.textContent"), "Bs 200,00");
  EXPECT_EQ(js("document.getElementById('cfg-tasa_bcv').value"), "100,00");
  EXPECT_EQ(js("!!document.querySelector('.kpi').cxMarca"), false) << "the value in Bs changed";
  // Nothing changes: nothing is drawn again.
  js(marcar);
  js("CX.poner(JSON.parse(JSON.stringify(E))),true");
  EXPECT_EQ(js(marcadas), n);
  EXPECT_EQ(js("document.querySelector('.kpi').cxMarca"), 1);
  js("CX.poner(window.__antes),true");
}

TEST_F(Paginas, ElPanelDeCadaLibroCalculaEnLibreOffice) {
  for (const Ejemplo& x : EJEMPLOS) {
    SCOPED_TRACE(x.id);
    json e = app::API().estado(x.id);
    auto h = panel_calculado(workbook_de(x.id));
    ASSERT_GE(h.size(), 13u) << "LibreOffice no convirtió el libro";
    // The six KPI cards hold their value in A8, D8, G8, A13, D13 and G13.
    for (int fila : {8, 13})
      for (int col : {1, 4, 7}) EXPECT_GT(numero(h, fila, col), -1e299) << "KPI en fila " << fila << " col " << col;
    json filas = e["hojas"][x.hoja];
    double esperado = 0;
    if (x.id == "arqueo-caja") {
      for (const auto& f : filas)
        if (f["tipo"] == "Entrada") esperado += f["monto_bs"].get<double>();
      // The week block sums the same entries day by day (the sample spans the last seven days).
      double semana = 0;
      for (int f = 18; f <= 24; ++f) semana += numero(h, f, 2);
      EXPECT_NEAR(semana, esperado, 0.001);
    } else if (x.id == "inventario") {
      esperado = (double)filas.size();
    } else {
      for (const auto& f : filas) esperado += f["monto_usd"].get<double>() - f["abonado_usd"].get<double>();
    }
    EXPECT_NEAR(numero(h, 8, 1), esperado, 0.001);
  }
}

TEST_F(Paginas, VencidoEnElPanelCuentaLasFacturasVencidas) {
  json e = app::API().estado("cuentas-por-cobrar");
  auto h = panel_calculado(workbook_de("cuentas-por-cobrar"));
  std::string hoy = app::API().hoy().get<std::string>();
  double vencido = 0;
  for (const auto& f : e["hojas"]["Facturas"])
    if (f["vence"].get<std::string>() < hoy) vencido += f["monto_usd"].get<double>() - f["abonado_usd"].get<double>();
  ASSERT_GT(vencido, 0) << "los datos de ejemplo traen facturas vencidas";
  EXPECT_NEAR(numero(h, 8, 4), vencido, 0.001);
}

TEST_F(Paginas, LaVistaCambiaDeTemaYLaBarraLoGuarda) {
  abrir_por_tarjeta("inventario");
  std::string titulo = js("document.title").get<std::string>();
  js("CX.aplicarTema('claro')");
  EXPECT_EQ(js("document.documentElement.dataset.tema"), "claro");
  EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"), "rgb(247, 248, 252)");
  EXPECT_EQ(js("getComputedStyle(document.body).color"), "rgb(20, 20, 31)");
  js("CX.aplicarTema('oscuro')");
  EXPECT_EQ(js("document.documentElement.dataset.tema"), "oscuro");
  EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"), "rgb(10, 10, 17)");
  // The bar's theme button switches and stores the choice.
  clic(".cx-tema-btn");
  EXPECT_EQ(js("document.documentElement.dataset.tema"), "claro");
  EXPECT_TRUE(esperar_que([] { return registro::tema() == "claro"; }));
  EXPECT_EQ(js("document.title"), titulo);
  // A view opened while the preference is claro comes up light.
  abrir("arqueo-caja");
  ASSERT_TRUE(en_vista("arqueo-caja"));
  EXPECT_EQ(js("document.documentElement.dataset.tema"), "claro");
  EXPECT_EQ(js("getComputedStyle(document.body).backgroundColor"), "rgb(247, 248, 252)");
  // "Mis plantillas" goes back to the launcher, in the same skin.
  marcar();
  clic(".cx-inicio");
  ASSERT_TRUE(en_lanzador());
  EXPECT_EQ(js("document.documentElement.dataset.tema"), "claro");
}

TEST_F(Paginas, LaXDeOtraPestanaLaCierraSinMoverLaVentana) {
  ASSERT_NO_FATAL_FAILURE(dos_pestanas());
  EXPECT_EQ(contar(".pl-x"), 2);
  EXPECT_EQ(texto(".pl-tab[aria-current] .pl-txt"), "Por cobrar");
  std::string titulo = js("document.title").get<std::string>();

  clic(".pl-x[data-x=\"inventario\"]");
  ASSERT_TRUE(esperar("document.querySelectorAll('.pl-tab').length===1"));
  EXPECT_EQ(js("document.title"), titulo);
  EXPECT_EQ(js("document.documentElement.dataset.plantilla"), "cuentas-por-cobrar");
  EXPECT_EQ(app::API().plantillas()["abiertas"], json::array({"cuentas-por-cobrar"}));

  // A tab opens its template; the own X closes it and, with no tab left,
  // the window goes back to the launcher.
  abrir("inventario");
  ASSERT_TRUE(en_vista("inventario"));
  marcar();
  clic(".pl-tab:not([aria-current]) .pl-ir");
  ASSERT_TRUE(en_vista("cuentas-por-cobrar"));
  marcar();
  clic(".pl-x[data-x=\"cuentas-por-cobrar\"]");
  ASSERT_TRUE(en_vista("inventario"));
  marcar();
  clic(".pl-x[data-x=\"inventario\"]");
  ASSERT_TRUE(en_lanzador());
  EXPECT_EQ(app::API().plantillas()["abiertas"], json::array());
  EXPECT_EQ(contar(".pl"), 3) << "cerrar no desinstala";
}

TEST_F(Paginas, UnaEscrituraFallidaSeVeYReintentarLaTermina) {
  abrir_por_tarjeta("cuentas-por-cobrar");
  fs::path libro = workbook_de("cuentas-por-cobrar");
  fs::path cerrojo = libro.parent_path() / (".~lock." + libro.filename().string() + "#");
  prueba::escribir(cerrojo.string(), "alguien,en,LibreOffice;");  // the workbook is open there
  escribir_campo("#cfg-negocio", "Taller Nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-guardado.mal')"));
  EXPECT_NE(texto("[data-cx-guardado]").find("El Excel esta abierto"), std::string::npos) << texto("[data-cx-guardado]");
  EXPECT_EQ(app::API().estado("cuentas-por-cobrar")["config"]["negocio"], "Taller Nuevo") << "kept in memory";
  EXPECT_TRUE(esperar("document.querySelector('.cx-aviso.error')")) << "the person is told at once";
  captura("guardado-fallido");
  if (prueba::en_navegador()) {
    // While the save is blocked the browser asks before its window closes
    // (once the person has used the page: a search typed in).
    enfocar("#buscar");
    teclear("x");
    ASSERT_TRUE(esperar("document.getElementById('buscar').value==='x'"));
    escribir_campo("#buscar", "");
    ASSERT_TRUE(cerrar_el_navegador("Escape")) << "the page never went still: no question";
    ASSERT_TRUE(esperar("window.__cxSalidas===1", 20000)) << js("window.__cxSalidas");
    EXPECT_EQ(contar(".cx-guardado.mal"), 1);
  }
  fs::remove(cerrojo);
  clic("[data-cx-guardado] button");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-guardado.mal')"));
  EXPECT_EQ(texto("[data-cx-guardado]"), "✓ guardado");
  EXPECT_TRUE(esperar("!document.querySelector('.cx-aviso.error')")) << "a good save ends the failure's notice";
  EXPECT_NE(texto("#negocio").find("Taller Nuevo"), std::string::npos);

  // The program's own retry tells the page through an event; it clears the
  // notice too, and one for another template changes nothing.
  prueba::escribir(cerrojo.string(), "alguien,en,LibreOffice;");
  escribir_campo("#cfg-negocio", "Taller Otro");
  ASSERT_TRUE(esperar("document.querySelector('.cx-guardado.mal') && document.querySelector('.cx-aviso.error')"));
  fs::remove(cerrojo);
  auto evento = [](const std::string& id) {
    return "window.dispatchEvent(new CustomEvent('cuadrix-guardado',{detail:{id:" + json(id).dump() +
           ",guardado:{ok:true,msg:'guardado'}}})),true";
  };
  js(evento("inventario"));
  EXPECT_EQ(contar(".cx-guardado.mal"), 1);
  js(evento("cuentas-por-cobrar"));
  EXPECT_TRUE(esperar("!document.querySelector('.cx-guardado.mal') && !document.querySelector('.cx-aviso.error')"));
  EXPECT_EQ(texto("[data-cx-guardado]"), "✓ guardado");
  app::API().guardar_ahora("cuentas-por-cobrar");
}

TEST_F(Paginas, ExportarCsvYEmpezarDeNuevo) {
  abrir_por_tarjeta("inventario");
  size_t n = app::API().estado("inventario")["hojas"]["Productos"].size();
  clic("[data-accion=\"exportar\"]");
  ASSERT_TRUE(esperar("document.querySelector('.cx-aviso.ok button.btn')"));
  EXPECT_NE(texto(".cx-aviso.ok").find("inventario-productos.csv"), std::string::npos) << texto(".cx-aviso.ok");
  EXPECT_TRUE(fs::exists(CASA->ruta / "Exportado/inventario-productos.csv"));

  // The quick buttons add or take one unit.
  auto existencia = [] {
    json e = app::API().estado("inventario");
    for (const auto& f : e["hojas"]["Productos"])
      if (f["codigo"] == "VIV-001") return f["existencia"].get<int>();
    return -1;
  };
  int antes = existencia();
  clic("#tabla tr[data-id=\"VIV-001\"] .existencia button:last-child");
  EXPECT_TRUE(esperar_que([&] { return existencia() == antes + 1; }));
  ASSERT_TRUE(esperar("document.querySelector('#tabla tr[data-id=\"VIV-001\"] .existencia strong').textContent==='" +
                      std::to_string(antes + 1) + "'"));
  clic("#tabla tr[data-id=\"VIV-001\"] .existencia button:first-child");
  EXPECT_TRUE(esperar_que([&] { return existencia() == antes; }));

  // Start over brings the sample back after a change.
  clic("#tabla tbody tr:first-child [data-borrar]");
  ASSERT_TRUE(esperar("document.querySelector('.cx-modal .cx-si')"));
  clic(".cx-modal .cx-si");
  ASSERT_TRUE(esperar("document.querySelectorAll('#tabla tbody tr').length===" + std::to_string(n - 1)));
  clic("[data-accion=\"reiniciar\"]");
  ASSERT_TRUE(esperar("document.querySelector('.cx-modal .cx-si')"));
  clic(".cx-modal .cx-si");
  ASSERT_TRUE(esperar("document.querySelectorAll('#tabla tbody tr').length===" + std::to_string(n)));
  EXPECT_EQ(app::API().estado("inventario")["hojas"]["Productos"].size(), n);
}

TEST_F(Paginas, UnValorDeConfiguracionNumericoSeGuardaComoNumero) {
  abrir_por_tarjeta("arqueo-caja");
  auto tasa = [] { return app::API().estado("arqueo-caja")["config"]["tasa_bcv"].get<std::string>(); };
  // Typed the Venezuelan way, stored with a point so that the Panel's formulas can use it.
  escribir_campo("#cfg-tasa_bcv", "40,25");
  EXPECT_TRUE(esperar_que([&] { return tasa() == "40.2500"; })) << tasa();
  EXPECT_TRUE(esperar("document.getElementById('tasa').textContent.indexOf('Bs 40,25')===0")) << texto("#tasa");
  EXPECT_TRUE(esperar("document.getElementById('cfg-tasa_bcv').value==='40,25'"));
  escribir_campo("#cfg-tasa_bcv", "1.500");
  EXPECT_TRUE(esperar_que([&] { return tasa() == "1500.0000"; })) << tasa();
  escribir_campo("#cfg-tasa_bcv", "cuarenta");
  ASSERT_TRUE(esperar("document.querySelector('.cx-aviso.error')"));
  EXPECT_NE(texto(".cx-aviso.error").find("no es un número"), std::string::npos);
  EXPECT_EQ(tasa(), "1500.0000");
  // Dates are written dd/mm/aaaa and kept as ISO text; money keeps its stored form.
  escribir_campo("#cfg-tasa_fecha", "15/12/2026");
  EXPECT_TRUE(esperar_que([] { return app::API().estado("arqueo-caja")["config"]["tasa_fecha"] == "2026-12-15"; }));
  EXPECT_TRUE(esperar("document.getElementById('cfg-tasa_fecha').value==='15/12/2026'"));
  escribir_campo("#cfg-fondo_bs", "1.250,5");
  EXPECT_TRUE(esperar_que([] { return app::API().estado("arqueo-caja")["config"]["fondo_bs"] == "1250.5"; }));
  // A text value is stored as typed.
  escribir_campo("#cfg-negocio", "Panadería 40,25");
  EXPECT_TRUE(esperar_que([] {
    return app::API().estado("arqueo-caja")["config"]["negocio"] == "Panadería 40,25";
  }));
}

TEST_F(Paginas, UnaVistaSinSuIdLoTomaDelCatalogo) {
  fs::path dir = CASA->ruta / "Plantillas" / "sin-marca";
  fs::copy(CASA->ruta / "Plantillas" / "inventario", dir, fs::copy_options::recursive);
  fs::remove(dir / "datos.xlsx");
  json man = json::parse(prueba::leer((dir / "plantilla.json").string()));
  man["id"] = "sin-marca";
  prueba::escribir((dir / "plantilla.json").string(), man.dump(2));
  std::string vista = prueba::leer((dir / "vista.html").string());
  vista.replace(vista.find(" data-plantilla=\"inventario\""), std::string(" data-plantilla=\"inventario\"").size(), "");
  prueba::escribir((dir / "vista.html").string(), vista);
  struct Quitar {
    fs::path d;
    ~Quitar() { fs::remove_all(d); }
  } quitar{dir};

  al_lanzador();
  abrir("sin-marca");
  ASSERT_TRUE(esperar("!window.__cxViejo && typeof E!=='undefined' && !!E && document.querySelector('.pl-tab[aria-current]')"));
  EXPECT_EQ(js("E.id"), "sin-marca");
  EXPECT_EQ(js("document.documentElement.hasAttribute('data-plantilla')"), false);
  EXPECT_EQ(contar(".pl-x[data-x=\"sin-marca\"]"), 1);
  app::API().cerrar_pestana("sin-marca", "sin-marca");
}

TEST_F(Paginas, TraerTasaBcvLaMuestraYLaGuarda) {
  prueba::ServidorTasa servidor("200", R"({"promedio": 245.5, "fechaActualizacion": "2026-12-14T16:02:00.000Z"})");
  ASSERT_EQ(servidor.error, "");

  abrir_por_tarjeta("arqueo-caja");
  clic("#traer-tasa");
  ASSERT_TRUE(esperar("document.getElementById('tasa').textContent.indexOf('Bs 245,50')>=0")) << texto("#tasa");
  EXPECT_EQ(texto("#tasa"), "Bs 245,50 por $ (del 14/12/2026)");
  EXPECT_EQ(js("document.getElementById('cfg-tasa_bcv').value"), "245,50");
  EXPECT_NE(texto(".cx-aviso.ok").find("Tasa oficial del 14/12/2026"), std::string::npos) << texto(".cx-avisos");
  EXPECT_EQ(app::API().estado("arqueo-caja")["config"]["tasa_bcv"], "245.5000");
  EXPECT_TRUE(esperar("!document.getElementById('traer-tasa').disabled"));

  // When the service fails the page says so and the rate stays as it was.
  servidor.responder("503", "{}");
  js("document.querySelectorAll('.cx-aviso').forEach(function(a){a.remove()}),true");
  clic("#traer-tasa");
  ASSERT_TRUE(esperar("document.querySelector('.cx-aviso.error')"));
  // Plain words first, the service's own text after them in small print.
  EXPECT_EQ(texto(".cx-aviso.error .cx-aviso-txt > span"), "La página de la tasa no está atendiendo ahora. Prueba más tarde. La tasa no se cambió.");
  EXPECT_EQ(texto(".cx-aviso.error .cx-aviso-detalle").rfind("HTTP 503", 0), 0u) << texto(".cx-aviso-detalle");
  EXPECT_TRUE(esperar("!document.getElementById('traer-tasa').disabled"));
  EXPECT_EQ(texto("#traer-tasa"), "⟳ Traer tasa BCV");
  // Each kind of failure has its own plain sentence.
  struct Caso {
    std::string error, dice;
  };
  for (const Caso& c : {Caso{"DNS: Could not resolve host: pydolarve.org", "No hay conexión a internet. La tasa no se cambió."},
                        Caso{"Tiempo: Operation timed out after 12001 milliseconds", "tardó demasiado"},
                        Caso{"TLS: SSL certificate problem", "no la usé"},
                        Caso{"Conexion: Failed to connect", "Revisa tu conexión"},
                        Caso{"La fuente no devolvio una tasa valida.", "no entiendo"}})
    EXPECT_NE(js("CX.falloTasa(" + json(c.error).dump() + ")").get<std::string>().find(c.dice), std::string::npos) << c.error;
  // A later good answer takes the failure's notice away.
  servidor.responder("200", R"({"promedio": 246, "fechaActualizacion": "2026-12-15T16:02:00.000Z"})");
  clic("#traer-tasa");
  EXPECT_TRUE(esperar("document.getElementById('tasa').textContent.indexOf('Bs 246,00')>=0")) << texto("#tasa");
  EXPECT_TRUE(esperar("!document.querySelector('.cx-aviso.error')")) << texto(".cx-avisos");
  EXPECT_EQ(app::API().estado("arqueo-caja")["config"]["tasa_bcv"], "246.0000");
}


// ---------- forms keep what was typed ----------

TEST_F(Paginas, EscapeEnLasSugerenciasOEnElCalendarioCierraSoloEsaLista) {
  abrir_por_tarjeta("inventario");
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  escribir_campo("#ed-producto", "Refresco de malta");
  enfocar("#ed-categoria");
  // Typing opens the list of the categories that hold what was typed.
  teclear("be");
  ASSERT_TRUE(esperar("document.querySelectorAll('.cx-sugerencias [role=option]').length===1"))
      << js("document.getElementById('ed-categoria').value");
  EXPECT_EQ(texto(".cx-sugerencias [role=option]"), "Bebidas");
  captura("sugerencias");
  tecla("Escape");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-sugerencias')"));
  EXPECT_EQ(contar(".cx-form"), 1) << "Escape closed the form, not only the list";
  EXPECT_EQ(js("document.getElementById('ed-categoria').value"), "be");
  EXPECT_EQ(js("document.getElementById('ed-producto').value"), "Refresco de malta");
  EXPECT_EQ(js("document.activeElement.id"), "ed-categoria");
  // ↓ opens it again, ↓ marks the first, Enter takes it and does not save the form.
  tecla("Down");
  ASSERT_TRUE(esperar("document.querySelector('.cx-sugerencias')"));
  tecla("Down");
  ASSERT_TRUE(esperar("document.querySelector('.cx-sugerencias [aria-selected=\"true\"]')"));
  tecla("Return");
  ASSERT_TRUE(esperar("document.getElementById('ed-categoria').value==='Bebidas' && "
                      "!document.querySelector('.cx-sugerencias')"));
  EXPECT_EQ(contar(".cx-form"), 1) << "Enter took the suggestion and saved the form";
  // With no list open, Escape in a form that holds typed input asks first; a
  // second Escape answers no and the form stays as it was.
  tecla("Escape");
  ASSERT_TRUE(esperar("document.querySelector('.cx-modal[role=alertdialog]')"));
  EXPECT_EQ(texto(".cx-modal[role=alertdialog] h2"), "¿Descartar lo que escribiste?");
  tecla("Escape");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-modal[role=alertdialog]')"));
  EXPECT_EQ(contar(".cx-form"), 1);
  EXPECT_EQ(js("document.getElementById('ed-producto').value"), "Refresco de malta");
  clic(".cx-form .cx-modal-botones .btn:not(.cx-guardar)");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-form')"));

  // The calendar of a date, in the cash count's form.
  abrir_por_tarjeta("arqueo-caja");
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  escribir_campo("#ed-concepto", "Pago del agua");
  clic("#ed-fecha ~ .cx-cal-btn");
  ASSERT_TRUE(esperar("document.querySelector('.cx-calendario')"));
  enfocar(".cx-calendario [data-dia]");
  tecla("Escape");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-calendario')"));
  EXPECT_EQ(contar(".cx-form"), 1) << "Escape closed the form, not only the calendar";
  EXPECT_EQ(js("document.getElementById('ed-concepto').value"), "Pago del agua");
  EXPECT_EQ(js("document.activeElement.id"), "ed-fecha") << "the focus goes back to the date";
  clic(".cx-form .cx-modal-botones .btn:not(.cx-guardar)");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-form')"));
  // A form with nothing typed in it closes with Escape at once.
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  tecla("Escape");
  EXPECT_TRUE(esperar("!document.querySelector('.cx-form') && !document.querySelector('.cx-modal')"));
}

// Asks the window to close as the person would: the window manager's close
// button on the GTK window. The browser's own close button reaches the
// program only once the window is gone (the browser asks first instead: see
// cerrar_el_navegador); the program's question comes when the program is
// asked to close its window (as the launcher's «Cerrar Cuadrix» asks), so
// that is the request there.
void pedir_que_cierre() {
  if (prueba::en_navegador()) {
    plataforma::cerrar_ventana();
    return;
  }
  unsigned long w = ventana_principal();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(pedir_cierre(pantalla(), w));
}

// A round trip through the bridge, from the page: every call and close step
// sent before it has finished.
bool puente_al_dia() {
  js("window.__cxHoy=null,CX.api.hoy().then(function(h){window.__cxHoy=h}),true");
  return esperar("window.__cxHoy");
}

// The fields that hold typed, unsaved input, by id or name, for the messages.
const char* SIN_GUARDAR =
    "CX.camposSinGuardar().map(function(e){return e.id||e.name||e.tagName}).join(', ')";

TEST_F(Paginas, CerrarLaVentanaConUnFormularioAMediasPreguntaPrimero) {
  // What the page answers: only typed, unsaved input of a form counts.
  al_lanzador();
  ASSERT_EQ(js(app::GUION_A_MEDIAS), false);
  EXPECT_TRUE(app::dejar_cerrar()) << "nothing typed: no question";
  abrir_por_tarjeta("arqueo-caja");
  escribir_campo("#buscar", "venta");
  EXPECT_EQ(js(app::GUION_A_MEDIAS), false) << "a search is no data";
  escribir_campo("#buscar", "");
  // A setting typed in counts until its field is left, which saves it.
  enfocar("#cfg-negocio");
  js("document.getElementById('cfg-negocio').select(),true");
  teclear("Panaderia Nueva");
  ASSERT_TRUE(esperar("document.getElementById('cfg-negocio').value==='Panaderia Nueva'"));
  EXPECT_EQ(js(app::GUION_A_MEDIAS), true);
  js("document.getElementById('cfg-negocio').blur(),true");
  EXPECT_TRUE(esperar_que([] { return app::API().estado("arqueo-caja")["config"]["negocio"] == "Panaderia Nueva"; }));
  EXPECT_EQ(js(app::GUION_A_MEDIAS), false) << "saved: " << js(SIN_GUARDAR);
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  EXPECT_EQ(js(app::GUION_A_MEDIAS), false) << "a form as it opened holds nothing typed: " << js(SIN_GUARDAR);
  escribir_campo("#ed-concepto", "Venta a medias");
  EXPECT_EQ(js(app::GUION_A_MEDIAS), true);

  // The browser's own close button: the browser asks whether to leave the
  // page (the program learns of a close only once its window is gone), and
  // «Cancel» keeps the window and the form as they were.
  if (prueba::en_navegador()) {
    ASSERT_TRUE(cerrar_el_navegador("Escape")) << "the page never went still: no question";
    ASSERT_TRUE(esperar("window.__cxSalidas===1", 20000)) << "the question was not the browser's: " << js("window.__cxSalidas");
    ASSERT_TRUE(puente_al_dia()) << "the window closed";
    EXPECT_EQ(js("document.getElementById('ed-concepto').value"), "Venta a medias");
    EXPECT_EQ(contar(".cx-form"), 1);
    EXPECT_EQ(contar(".cx-modal[role=alertdialog]"), 0);
  }
  // The window manager's close button (in the browser, the program asked to
  // close its window): the program asks; «Volver al formulario» (Alt+V) and
  // Escape keep the window and the form as they were.
  for (const char* respuesta : {"v", "Escape"}) {
    SCOPED_TRACE(respuesta);
    ASSERT_NO_FATAL_FAILURE(pedir_que_cierre());
    ASSERT_TRUE(contestar("Formulario sin guardar", respuesta, "cerrar-pregunta")) << "the question did not come or stayed";
    ASSERT_TRUE(puente_al_dia()) << "the window closed";
    EXPECT_EQ(js("document.getElementById('ed-concepto').value"), "Venta a medias");
    EXPECT_EQ(contar(".cx-form"), 1);
  }
  clic(".cx-form .cx-modal-botones .btn:not(.cx-guardar)");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-form')"));
  ASSERT_EQ(js(app::GUION_A_MEDIAS), false) << js(SIN_GUARDAR);
  EXPECT_TRUE(app::dejar_cerrar());
}

// Answering «Cerrar sin guardarlo» ends the window, so this runs alone
// (CTest's paginas_cerrar).
TEST_F(Paginas, CerrarSinGuardarloCierraLaVentana) {
  if (!std::getenv("CX_CERRAR_VENTANA")) GTEST_SKIP() << "cierra la ventana: corre sola en paginas_cerrar";
  abrir_por_tarjeta("inventario");
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  // Typed as a person does: a browser asks before leaving only a page the
  // person has used.
  enfocar("#ed-producto");
  teclear("Producto a medias");
  ASSERT_TRUE(esperar("document.getElementById('ed-producto').value==='Producto a medias'"));
  if (prueba::en_navegador()) {
    // The browser's own close button, and «Leave» in the browser's question.
    ASSERT_TRUE(cerrar_el_navegador("Return")) << "the page never went still: no question";
  } else {
    ASSERT_NO_FATAL_FAILURE(pedir_que_cierre());
    ASSERT_TRUE(contestar("Formulario sin guardar", "c")) << "the question did not come or stayed";
  }
  EXPECT_TRUE(esperar_que(sin_ventana, 20000)) << "the window is still open";
}

// Where a table's row is against its box (under the sticky headings) and the
// window (under the tab bar): "a la vista" when it can be seen whole.
std::string donde_esta_la_fila(const std::string& id) {
  return js("(function(){var tr=document.querySelector('#tabla tr[data-id=' + JSON.stringify(" + json(id).dump() +
            ") + ']');if(!tr)return 'no está dibujada';var r=tr.getBoundingClientRect(),c=tr.closest('.tabla-caja'),"
            "b=c.getBoundingClientRect(),h=c.querySelector('thead').getBoundingClientRect(),"
            "barra=document.querySelector('.cx-barra').getBoundingClientRect();"
            "if(r.top<h.bottom-1||r.bottom>b.top+c.clientTop+c.clientHeight+1)return 'fuera de su caja';"
            "if(r.top<barra.bottom-1||r.bottom>innerHeight+1)return 'fuera de la ventana';return 'a la vista'})()")
      .get<std::string>();
}

// Where the newest notice is: "cerca" when it lies in the window within 120
// pixels of the element `cerca_de`.
const char* DONDE_AVISO = R"((function (sel) {
  var a = [].slice.call(document.querySelectorAll('.cx-aviso')).pop();
  if (!a) return 'no hay aviso';
  var r = a.getBoundingClientRect(), w = document.documentElement.clientWidth;
  if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > w)
    return 'fuera de la ventana: ' + Math.round(r.left) + ',' + Math.round(r.top) + ' ' + Math.round(r.width) + 'x' + Math.round(r.height);
  if (!sel) return 'en la ventana';
  var c = document.querySelector(sel).getBoundingClientRect(), d = Math.max(r.top - c.bottom, c.top - r.bottom);
  return d <= 120 ? 'cerca' : 'lejos: ' + Math.round(d) + ' px';
}))";

TEST_F(Paginas, GuardarConEnterDejaALaVistaLaFilaEditada) {
  // A sheet of 3.000 products in the store: the table draws only what is in sight.
  json original;
  {
    registro::Candado c(registro::cerrojo());
    json& s = registro::cargar("inventario");
    original = s["hojas"]["Productos"];
    json filas = json::array();
    for (int i = 1; i <= 3000; ++i) {
      char cod[16], nombre[32];
      std::snprintf(cod, sizeof cod, "P-%04d", i);
      std::snprintf(nombre, sizeof nombre, "Producto %04d", i);
      filas.push_back({{"codigo", cod}, {"producto", nombre}, {"categoria", "Víveres"}, {"existencia", 10},
                       {"minimo", 2}, {"costo_usd", 1.0}, {"precio_usd", 2.0}, {"actualizado", ""}});
    }
    s["hojas"]["Productos"] = filas;
    ASSERT_TRUE(registro::guardar("inventario"));
  }
  struct Devolver {
    json filas;
    ~Devolver() {
      registro::Candado c(registro::cerrojo());
      registro::cargar("inventario")["hojas"]["Productos"] = filas;
      registro::guardar("inventario");
    }
  } devolver{original};
  abrir_por_tarjeta("inventario");
  ASSERT_EQ(texto(".cx-tabla-pie"), "3.000 filas");

  // Each edit moves the row in the order (by product): to the top, to the end,
  // and back to the middle.
  // Scrolled to the middle, by the rows' height, until the row shows.
  ASSERT_TRUE(esperar("(function(){var c=document.querySelector('.tabla-caja');"
                      "if(document.querySelector('#tabla tr[data-id=\"P-1500\"]'))return true;"
                      "var trs=document.querySelectorAll('#tabla tbody tr[data-id]');if(!trs.length)return false;"
                      "c.scrollTop=1499.5*c.querySelector('tbody').offsetHeight/3000-c.clientHeight/2;"
                      "return false})()"))
      << js("[].map.call(document.querySelectorAll('#tabla tbody tr'),function(t){return t.dataset.id||t.className}).slice(0,5).join(' ')+' top='+document.querySelector('.tabla-caja').scrollTop+' alto='+document.querySelector('.tabla-caja').scrollHeight");
  for (const char* nombre : {"Azúcar morena", "Zanahoria rallada", "Producto 1500"}) {
    SCOPED_TRACE(nombre);
    ASSERT_EQ(donde_esta_la_fila("P-1500"), "a la vista") << "before the edit";
    // A click on a button gives it the focus, as the web view does.
    enfocar("#tabla tr[data-id=\"P-1500\"] [data-editar]");
    clic("#tabla tr[data-id=\"P-1500\"] [data-editar]");
    ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
    escribir_campo("#ed-producto", nombre);
    enfocar("#ed-producto");
    tecla("Return");
    ASSERT_TRUE(esperar_que([&] {
      json e = app::API().estado("inventario");
      for (const auto& f : e["hojas"]["Productos"])
        if (f["codigo"] == "P-1500") return f["producto"] == nombre;
      return false;
    })) << texto(".cx-form-error");
    ASSERT_TRUE(esperar("!document.querySelector('.cx-form') && document.querySelector('.cx-aviso.ok')"))
        << "Enter saved and closed the form";
    EXPECT_TRUE(esperar("document.querySelector('#tabla tr[data-id=\"P-1500\"] td.prod') && "
                        "document.querySelector('#tabla tr[data-id=\"P-1500\"] td.prod').textContent===" +
                        json(nombre).dump()));
    EXPECT_EQ(donde_esta_la_fila("P-1500"), "a la vista");
    EXPECT_EQ(js("(document.activeElement.closest('tr')||{dataset:{}}).dataset.id"), "P-1500")
        << "the focus stays on the edited row";
    EXPECT_EQ(js(std::string(DONDE_AVISO) + "('#tabla tr[data-id=\"P-1500\"]')"), "cerca");
    captura(std::string("fila-guardada-") + (nombre[0] == 'A' ? "arriba" : nombre[0] == 'Z' ? "abajo" : "medio"));
    js("document.querySelectorAll('.cx-aviso').forEach(function(a){a.remove()}),true");
    EXPECT_EQ(contar(".cx-form"), 0) << "the Enter that saved opened the form again";
  }
}

TEST_F(Paginas, UnAvisoSaleDondeMiraLaPersona) {
  abrir_por_tarjeta("inventario");
  // The settings are at the bottom of the page, out of sight until scrolled to.
  js("window.scrollTo(0,document.documentElement.scrollHeight),true");
  double y = js("window.scrollY").get<double>();
  ASSERT_GT(y, 100) << "the page is taller than the window";
  enfocar("#cfg-negocio");
  escribir_campo("#cfg-negocio", "Bodega La Esquina");
  ASSERT_TRUE(esperar("document.querySelector('.cx-aviso.ok')"));
  EXPECT_EQ(js(std::string(DONDE_AVISO) + "('#cfg-negocio')"), "cerca") << texto(".cx-avisos");
  captura("aviso-junto-al-campo");
  // An error shows beside its field too, and the page does not jump away from it.
  enfocar("#cfg-tasa_bcv");
  escribir_campo("#cfg-tasa_bcv", "cuarenta");
  ASSERT_TRUE(esperar("document.querySelector('.cx-aviso.error')"));
  EXPECT_EQ(js(std::string(DONDE_AVISO) + "('#cfg-tasa_bcv')"), "cerca") << texto(".cx-avisos");
  EXPECT_EQ(js("window.scrollY").get<double>(), y);
  captura("aviso-de-error");
  // Mending the field takes the error away: it must not hide the next field.
  escribir_campo("#cfg-tasa_bcv", "40,5");
  EXPECT_TRUE(esperar("!document.querySelector('.cx-aviso.error')")) << texto(".cx-avisos");
  js("document.querySelectorAll('.cx-aviso').forEach(function(a){a.remove()}),true");
  // Nothing in sight to go by (the focus nowhere, the page scrolled): the
  // notice still shows in the window.
  js("document.activeElement.blur(),window.scrollTo(0,0),true");
  clic(".kpi");
  js("window.scrollTo(0,document.documentElement.scrollHeight),CX.aviso('Aviso de prueba','info'),true");
  EXPECT_EQ(js(std::string(DONDE_AVISO) + "(null)"), "en la ventana");
  js("document.querySelectorAll('.cx-aviso').forEach(function(a){a.remove()}),window.scrollTo(0,0),true");
  app::API().guardar_config("inventario", "tasa_bcv", app::API().estado("inventario")["config"]["tasa_bcv"]);
}

TEST_F(Paginas, CtrlFBuscaCtrlTabCambiaDePestanaYCtrlWLaCierra) {
  ASSERT_NO_FATAL_FAILURE(dos_pestanas());
  // Ctrl+F: the search box, ready to type in.
  js("document.activeElement&&document.activeElement.blur(),true");
  tecla("f", CTRL);
  ASSERT_TRUE(esperar("document.activeElement.id==='buscar'"));
  teclear("ana");
  EXPECT_TRUE(esperar("document.getElementById('buscar').value==='ana'"));
  // Ctrl+Tab: the next tab (after the last, the first); Ctrl+Shift+Tab: the one before.
  marcar();
  tecla("Tab", CTRL);
  ASSERT_TRUE(en_vista("inventario"));
  marcar();
  tecla("Tab", CTRL_MAYUS);
  ASSERT_TRUE(en_vista("cuentas-por-cobrar"));
  // A setting typed in and not yet left is saved before the page changes.
  enfocar("#cfg-negocio");
  js("document.getElementById('cfg-negocio').select(),true");
  teclear("Taller del Atajo");
  ASSERT_TRUE(esperar("document.getElementById('cfg-negocio').value==='Taller del Atajo'"));
  marcar();
  tecla("Tab", CTRL);
  ASSERT_TRUE(en_vista("inventario"));
  EXPECT_EQ(app::API().estado("cuentas-por-cobrar")["config"]["negocio"], "Taller del Atajo");
  marcar();
  tecla("Tab", CTRL);
  ASSERT_TRUE(en_vista("cuentas-por-cobrar"));

  // In a form with typed input no key leaves without asking: Ctrl+F stays in
  // the form, Ctrl+Tab and Ctrl+W ask, and "no" keeps all that was typed.
  clic("#nuevo");
  ASSERT_TRUE(esperar("document.querySelector('.cx-form')"));
  enfocar("#ed-cliente");
  teclear("Luisa");
  tecla("f", CTRL);
  teclear("x");
  ASSERT_TRUE(esperar("document.getElementById('ed-cliente').value==='Luisax'"))
      << js("document.getElementById('ed-cliente').value");
  EXPECT_EQ(js("document.activeElement.id"), "ed-cliente");
  tecla("Tab", CTRL);
  ASSERT_TRUE(esperar("document.querySelector('.cx-modal[role=alertdialog]')"));
  EXPECT_EQ(texto(".cx-modal[role=alertdialog] h2"), "¿Salir sin guardar?");
  captura("salir-sin-guardar");
  tecla("Escape");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-modal[role=alertdialog]')"));
  tecla("w", CTRL);
  ASSERT_TRUE(esperar("document.querySelector('.cx-modal[role=alertdialog]')"));
  clic(".cx-modal[role=alertdialog] .btn:not(.cx-si)");
  ASSERT_TRUE(esperar("!document.querySelector('.cx-modal[role=alertdialog]')"));
  ASSERT_TRUE(puente_al_dia());
  EXPECT_EQ(js("document.getElementById('ed-cliente').value"), "Luisax");
  EXPECT_EQ(js("document.documentElement.dataset.plantilla"), "cuentas-por-cobrar");
  EXPECT_EQ(app::API().plantillas()["abiertas"], json::array({"inventario", "cuentas-por-cobrar"}));
  // "Yes": Ctrl+W closes the tab as its X does, and the window moves to the neighbour.
  marcar();
  tecla("w", CTRL);
  ASSERT_TRUE(esperar("document.querySelector('.cx-modal[role=alertdialog] .cx-si')"));
  clic(".cx-modal[role=alertdialog] .cx-si");
  ASSERT_TRUE(en_vista("inventario"));
  EXPECT_EQ(app::API().plantillas()["abiertas"], json::array({"inventario"}));
  // Nothing typed: Ctrl+W closes at once; with no tab left, the launcher.
  js("document.activeElement&&document.activeElement.blur(),true");
  marcar();
  tecla("w", CTRL);
  ASSERT_TRUE(en_lanzador());
  EXPECT_EQ(app::API().plantillas()["abiertas"], json::array());
  app::API().guardar_config("cuentas-por-cobrar", "negocio", "Taller Otro");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  prueba::Carpeta casa;
  CASA = &casa;
  if (!prueba::ventana_de_ejemplos(casa, argc, argv)) return 1;
  int r = 1;
  std::promise<void> corridas;
  plataforma::ejecutar([&] {
    try {
      r = RUN_ALL_TESTS();
      // The window closes from the launcher, where no form can ask first.
      if (intentar("1") == 1) {
        marcar();
        app::API().volver();
        en_lanzador();
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    plataforma::cerrar_ventana();
    corridas.set_value();
  });
  // A test may close the window itself: its run ends before the process does.
  corridas.get_future().wait();
  registro::fijar_base("");
  return r;
}
