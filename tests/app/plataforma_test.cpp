// The platform layer in-process under an X server of the test's own: the
// native open-file dialog behind instalar_elegir, and the script evaluation
// and closing that the self-test uses from its own thread.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>

#include "puente/api.h"
#include "plataforma/plataforma.h"
#include "puente/politica.h"
#include "e2e/app_prueba.h"
#include "registro/catalogo.h"

namespace {

// What the test's helper does with the file dialog once it shows.
enum class Respuesta { cancelar, elegir };
// These three globals link the test's thread with the timer on the main thread: the test sets
// RESPUESTA and ELEGIDO before it opens a dialog, and the timer leaves in FILTROS the filter names
// it read from that dialog.
std::atomic<Respuesta> RESPUESTA{Respuesta::cancelar};
std::string ELEGIDO;
std::vector<std::string> FILTROS;

// Main thread, every 100 ms: answers any open file dialog as RESPUESTA says.
gboolean vigilar_dialogos(gpointer) {
  // The list belongs to the caller and is freed below; the windows in it do not.
  GList* ventanas = gtk_window_list_toplevels();
  for (GList* l = ventanas; l; l = l->next) {
    // A dialog that is not on screen yet, or is already hidden, gets no answer.
    if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    auto* d = GTK_FILE_CHOOSER(l->data);
    // Cleared for each dialog, so the names are those of the last one answered and do not pile up.
    FILTROS.clear();
    GSList* fs = gtk_file_chooser_list_filters(d);
    for (GSList* f = fs; f; f = f->next) FILTROS.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(fs);
    if (RESPUESTA == Respuesta::elegir) {
      gtk_file_chooser_select_filename(d, ELEGIDO.c_str());
      gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    } else {
      gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    }
  }
  g_list_free(ventanas);
  // The timer has to go on, since the test opens a second dialog after the first.
  return G_SOURCE_CONTINUE;
}

}  // namespace

// The calls run in the thread of ejecutar while the main thread serves the window and the timer.
// Results go into locals and are checked after the window closes.
TEST(Plataforma, DialogoEvaluacionYCierreDesdeOtroHilo) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::Carpeta casa;
  registro::fijar_base(casa.str());
  setenv("DISPLAY", x.nombre.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  prueba::escribir(casa / "web/p.html", "<!doctype html><title>hola</title><p>pagina");
  ELEGIDO = casa / "no-es-zip.zip";
  // Plain text under a .zip name: the error expected below shows that the chosen path reached the
  // installer.
  prueba::escribir(ELEGIDO, "texto");

  int argc = 0;
  char** argv = nullptr;
  ASSERT_TRUE(plataforma::iniciar(argc, argv));
  plataforma::Ventana v;
  v.titulo = "prueba";
  v.url = "file://" + casa / "web/p.html";
  v.color = "#0A0A11";
  v.ancho = 800;
  v.alto = 600;
  app::poner_politica(v, {casa / "web"});
  v.manejador = "cuadrix";
  v.atender = [](const json& l, const std::string&) { return app::API().atender(l); };
  plataforma::crear_ventana(v);
  g_timeout_add(100, vigilar_dialogos, nullptr);

  json cancelado, elegido, titulo, suma, objeto;
  std::string fallo_script, fallo_cerrada;
  bool hilo_distinto = false;
  std::thread::id principal = std::this_thread::get_id();
  plataforma::ejecutar([&] {
    hilo_distinto = std::this_thread::get_id() != principal;
    app::API api;
    cancelado = api.instalar_elegir();
    // The second dialog overwrites FILTROS, so the names from the cancelled one are copied here
    // and put back after it.
    std::vector<std::string> filtros = FILTROS;
    RESPUESTA = Respuesta::elegir;
    elegido = api.instalar_elegir();
    FILTROS = filtros;
    titulo = plataforma::evaluar("document.title");
    suma = plataforma::evaluar("1 + 1");
    // The parentheses make this an object; a statement that starts with a brace is read as a
    // block.
    objeto = plataforma::evaluar("({a: [1, 'b']})");
    try {
      plataforma::evaluar("throw new Error('roto')");
    } catch (const std::exception& e) {
      fallo_script = e.what();
    }
    plataforma::cerrar_ventana();
    // Gives the main loop time to finish closing, so that the next evaluation meets a closed
    // window and has to throw.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    try {
      plataforma::evaluar("1");
    } catch (const std::exception& e) {
      fallo_cerrada = e.what();
    }
  });
  registro::fijar_base("");
  // ejecutar() returned: the window closed; give the thread its last step.
  for (int i = 0; i < 50 && fallo_cerrada.empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));

  EXPECT_TRUE(hilo_distinto);
  EXPECT_EQ(cancelado, json({{"ok", false}, {"cancelado", true}}));
  EXPECT_EQ(FILTROS, (std::vector<std::string>{"Plantilla de Cuadrix (*.zip)", "Todos los archivos (*.*)"}));
  EXPECT_EQ(elegido, json({{"ok", false}, {"error", "Ese archivo no es un .zip válido."}}));
  EXPECT_EQ(titulo, "hola");
  EXPECT_EQ(suma, 2);
  EXPECT_EQ(objeto, json({{"a", {1, "b"}}}));
  EXPECT_NE(fallo_script.find("roto"), std::string::npos) << fallo_script;
  EXPECT_FALSE(fallo_cerrada.empty());
}
