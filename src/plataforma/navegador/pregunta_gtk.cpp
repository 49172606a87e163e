// The questions as GTK message dialogs, for the browser front end on Linux.
// No GTK main loop runs in that front end, so every dialog is shown from one
// thread of its own (GTK is used from that thread only), started at the first
// question. GTK is told to leave the locale alone: the program keeps numbers
// with a point whatever the desktop's language.
#include "plataforma/navegador/pregunta.h"

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace navegador {

namespace {

// The dialog thread lives until the process ends, waiting on these: they are
// never destroyed, or the end of the program would wait for that thread.
std::mutex& M = *new std::mutex;
std::condition_variable& CV = *new std::condition_variable;
std::function<void()>& TAREA = *new std::function<void()>;  // the next question, run by the dialog thread
bool HILO = false;
bool GTK_BIEN = false;
std::atomic<bool> SOLTAR{false};
GtkWidget* EN_PANTALLA = nullptr;  // touched on the dialog thread only

void hilo_de_dialogos() {
  gtk_disable_setlocale();
  bool bien = gtk_init_check(nullptr, nullptr);
  {
    std::lock_guard<std::mutex> l(M);
    GTK_BIEN = bien;
    CV.notify_all();
  }
  for (;;) {
    std::function<void()> t;
    {
      std::unique_lock<std::mutex> l(M);
      CV.wait(l, [] { return static_cast<bool>(TAREA); });
      t = std::move(TAREA);
      TAREA = nullptr;
    }
    t();
  }
}

}  // namespace

bool preguntar_aparte(const std::string& titulo, const std::string& texto, const std::string& si,
                      const std::string& no) {
  static std::mutex una_a_la_vez;
  std::lock_guard<std::mutex> turno(una_a_la_vez);
  if (SOLTAR) return false;
  std::unique_lock<std::mutex> l(M);
  if (!HILO) {
    HILO = true;
    std::thread(hilo_de_dialogos).detach();
  }
  bool listo = false, respuesta = false;
  TAREA = [&] {
    bool r = false;
    if (GTK_BIEN && !SOLTAR) {
      GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                            texto.c_str());
      gtk_window_set_title(GTK_WINDOW(d), titulo.c_str());
      gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
      gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
      gtk_dialog_add_button(GTK_DIALOG(d), no.c_str(), GTK_RESPONSE_REJECT);
      gtk_dialog_add_button(GTK_DIALOG(d), si.c_str(), GTK_RESPONSE_ACCEPT);
      gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_REJECT);
      EN_PANTALLA = d;
      r = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT && !SOLTAR;
      EN_PANTALLA = nullptr;
      gtk_widget_destroy(d);
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
    std::lock_guard<std::mutex> g(M);
    respuesta = r;
    listo = true;
    CV.notify_all();
  };
  CV.notify_all();
  CV.wait(l, [&] { return listo; });
  return respuesta;
}

void soltar_preguntas() {
  SOLTAR = true;
  // gtk_dialog_run spins the default main context on the dialog thread: the
  // "no" is given there.
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        if (EN_PANTALLA) gtk_dialog_response(GTK_DIALOG(EN_PANTALLA), GTK_RESPONSE_REJECT);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace navegador
