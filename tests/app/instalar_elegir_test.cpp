// instalar_elegir in-process under an X server of the test's own: a package
// chosen in the file dialog that would replace an installed template is
// installed only after the program's own question is answered «Reemplazar»;
// «Cancelar» replies as a cancel and writes nothing.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>

#include "puente/api.h"
#include "plataforma/plataforma.h"
#include "puente/politica.h"
#include "e2e/app_prueba.h"
#include "instalador/paquete_prueba.h"
#include "registro/catalogo.h"

namespace {

std::atomic<bool> REEMPLAZAR{false};
std::string PAQUETE;
std::vector<std::string> PREGUNTAS;  // the questions' texts, in order

// Main thread, every 100 ms: chooses the package in the file dialog and
// answers the question as REEMPLAZAR says; one dialog a turn, since an
// answered question is destroyed at once.
gboolean vigilar_dialogos(gpointer) {
  GList* ventanas = gtk_window_list_toplevels();
  GtkWidget* elegir = nullptr;
  GtkWidget* pregunta = nullptr;
  for (GList* l = ventanas; l; l = l->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data)) elegir = GTK_WIDGET(l->data);
    if (GTK_IS_MESSAGE_DIALOG(l->data) &&
        std::string(gtk_window_get_title(GTK_WINDOW(l->data)) ?: "") == "Reemplazar plantilla")
      pregunta = GTK_WIDGET(l->data);
  }
  g_list_free(ventanas);
  if (elegir) {
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(elegir), PAQUETE.c_str());
    gtk_dialog_response(GTK_DIALOG(elegir), GTK_RESPONSE_ACCEPT);
  } else if (pregunta) {
    gchar* texto = nullptr;
    g_object_get(pregunta, "text", &texto, nullptr);
    PREGUNTAS.push_back(texto ? texto : "");
    g_free(texto);
    gtk_dialog_response(GTK_DIALOG(pregunta), REEMPLAZAR ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_REJECT);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

TEST(InstalarElegir, PreguntaAntesDeReemplazarYAceptaLasDosRespuestas) {
  prueba::PantallaX x;
  ASSERT_FALSE(x.nombre.empty()) << "no pude arrancar Xvfb";
  prueba::Carpeta casa;
  registro::fijar_base(casa.str());
  setenv("DISPLAY", x.nombre.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  prueba::escribir(casa / "web/p.html", "<!doctype html><title>lanzador</title>");
  prueba::escribir(casa / "Plantillas/caja/plantilla.json", R"({"id":"caja","nombre":"Caja chica","hojas":[]})");
  prueba::escribir(casa / "Plantillas/caja/vista.html", "VIEJA");
  prueba::escribir(casa / "Plantillas/caja/datos.xlsx", "MIS DATOS");
  PAQUETE = casa / "caja.zip";
  prueba::hacer_zip(PAQUETE, {{"caja/plantilla.json", R"({"id":"caja","nombre":"Caja chica 2","hojas":[]})"},
                              {"caja/vista.html", "NUEVA"},
                              {"caja/datos.xlsx", "PAQUETE"}});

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

  json cancelado, reemplazado;
  std::string vista_tras_cancelar;
  plataforma::ejecutar([&] {
    app::API api;
    cancelado = api.instalar_elegir();
    vista_tras_cancelar = prueba::leer(casa / "Plantillas/caja/vista.html");
    REEMPLAZAR = true;
    reemplazado = api.instalar_elegir();
    plataforma::cerrar_ventana();
  });
  registro::fijar_base("");

  EXPECT_EQ(cancelado, json({{"ok", false}, {"cancelado", true}}));
  EXPECT_EQ(vista_tras_cancelar, "VIEJA");
  ASSERT_EQ(reemplazado["ok"], true) << reemplazado;
  EXPECT_EQ(reemplazado["puestas"][0]["actualizada"], true);
  EXPECT_EQ(prueba::leer(casa / "Plantillas/caja/vista.html"), "NUEVA");
  EXPECT_EQ(prueba::leer(casa / "Plantillas/caja/datos.xlsx"), "MIS DATOS");
  // One question each time, naming the installed template as its card does.
  ASSERT_EQ(PREGUNTAS.size(), 2u);
  EXPECT_NE(PREGUNTAS[0].find("la plantilla instalada «Caja chica»"), std::string::npos) << PREGUNTAS[0];
}
