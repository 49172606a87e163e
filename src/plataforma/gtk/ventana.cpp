// The window on GTK 3 and WebKitGTK 4.1. Only the main thread touches GTK and
// WebKit: other threads post work to it and, where they need an answer, wait
// for it while the window lives. Page calls reach the bridge as script
// messages with a reply; they run one at a time on the bridge worker thread
// (those that wait on the network or the user on threads of their own) and
// their replies go back to the page on the main thread.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "plataforma/gtk/frente_gtk.h"
#include "comun/json_estricto.h"
#include "comun/sistema.h"

namespace plataforma {
namespace gtk {

namespace {

Ventana AJUSTES;                       // the window's settings (main thread after creation)
GtkWidget* VENTANA_GTK = nullptr;      // main thread only
WebKitWebView* VISTA = nullptr;        // main thread only
std::atomic<bool> VIVA{false};         // the window exists and has not closed
std::atomic<bool> GTK_LISTO{false};    // connected to a display
std::atomic<bool> CIERRE{false};
std::thread::id HILO_PRINCIPAL;
std::vector<std::function<void()>> TRAS_CARGA;  // main thread: work waiting for the load to end

std::mutex M_MOVIMIENTO;
std::string MOVIMIENTO;

// The document the window shows (main thread): the mark and start address its
// bridge script sent when it began. Empty from the moment the window starts
// loading another page until that page's script greets; a load that ends
// without replacing the document (a refused response, a move within the page)
// gives it back (SALIENTE).
struct Documento {
  std::string marca, direccion;
};
Documento MOSTRADO, SALIENTE;

// Runs `f` on the main thread, soon. Callable from any thread.
void en_principal(std::function<void()> f) {
  auto* p = new std::function<void()>(std::move(f));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer d) -> gboolean {
        (*static_cast<std::function<void()>*>(d))();
        return G_SOURCE_REMOVE;
      },
      p, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

bool en_hilo_principal() { return std::this_thread::get_id() == HILO_PRINCIPAL; }

// An answer that another thread waits for.
struct Espera {
  std::mutex m;
  std::condition_variable cv;
  bool listo = false;
  json valor;
  std::string error;

  void dar(json v) {
    std::lock_guard<std::mutex> l(m);
    valor = std::move(v);
    listo = true;
    cv.notify_all();
  }
  void fallar(const std::string& e) {
    std::lock_guard<std::mutex> l(m);
    error = e.empty() ? "fallo desconocido" : e;
    listo = true;
    cv.notify_all();
  }
  // Waits for the answer, at most `ms` milliseconds (forever when negative).
  // False on timeout; an answer that can no longer come because the window
  // closed is a failure.
  bool esperar(int ms) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> l(m);
    while (!listo) {
      if (!VIVA) {
        error = "La ventana ya se cerró.";
        listo = true;
        break;
      }
      if (ms >= 0 && std::chrono::steady_clock::now() >= limite) return false;
      cv.wait_for(l, std::chrono::milliseconds(100));
    }
    return true;
  }
};

std::string mensaje(GError* err) {
  std::string m = err && err->message ? err->message : "fallo desconocido";
  g_clear_error(&err);
  return m;
}

// ---- The bridge worker: page calls one at a time, in the order they came.

std::mutex M_COLA;
std::condition_variable CV_COLA;
std::deque<std::function<void()>> COLA;
bool COLA_FIN = false;

void encargar(std::function<void()> f) {
  std::lock_guard<std::mutex> l(M_COLA);
  COLA.push_back(std::move(f));
  CV_COLA.notify_one();
}

void trabajar() {
  for (;;) {
    std::function<void()> f;
    {
      std::unique_lock<std::mutex> l(M_COLA);
      CV_COLA.wait(l, [] { return COLA_FIN || !COLA.empty(); });
      if (COLA.empty()) return;
      f = std::move(COLA.front());
      COLA.pop_front();
    }
    f();
  }
}

// ---- Safety of the window.

bool permitida(const char* uri) {
  if (!uri) return false;
  return AJUSTES.permitida && AJUSTES.permitida(uri);
}

// A web or mail link the user followed goes to the desktop, after the
// program's question where the page is not its own: asked on a thread of its
// own, so that the window keeps drawing while the user reads.
void al_escritorio(const char* uri, WebKitNavigationAction* nav, bool seguido) {
  if (!uri || !AJUSTES.al_escritorio ||
      !AJUSTES.al_escritorio(uri, seguido, webkit_navigation_action_is_user_gesture(nav)))
    return;
  if (!AJUSTES.enlace) {
    abrir_uri(uri);
    return;
  }
  std::thread([u = std::string(uri), d = MOSTRADO.direccion] { AJUSTES.enlace(u, d); }).detach();
}

gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Anything the web view would not show itself would become a download.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(d))) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
    return FALSE;
  }
  WebKitNavigationAction* nav =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && permitida(uri)) {
    webkit_policy_decision_use(d);
    return TRUE;
  }
  // A web or mail link the user follows, or opens in a new window, goes to the
  // desktop; the window stays where it is. A page's script without the user's
  // gesture sends nobody anywhere. Everything else is refused.
  bool seguido = tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                 webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  al_escritorio(uri, nav, seguido);
  webkit_policy_decision_ignore(d);
  return TRUE;
}

// window.open() asks for a new web view here: never given; a web or mail link
// opened from the user's gesture goes to the desktop, as a followed link does.
GtkWidget* al_crear(WebKitWebView*, WebKitNavigationAction* nav, gpointer) {
  al_escritorio(webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav)), nav, true);
  return nullptr;
}

// Every connection the web view would open (a preconnect to a link's host, a
// load the filter has not seen yet) goes to a proxy that refuses it: no host
// is left out, the loopback included. The program's own requests (the
// exchange rate) do not go through the web view and are not touched.
void sin_conexiones(WebKitWebView* vista) {
  int puerto = comun::puerto_cerrado();
  std::string proxy = "http://127.0.0.1:" + std::to_string(puerto ? puerto : 9);
  const gchar* ninguno[] = {nullptr};
  WebKitNetworkProxySettings* p = webkit_network_proxy_settings_new(proxy.c_str(), ninguno);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_view_get_website_data_manager(vista),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, p);
  webkit_network_proxy_settings_free(p);
}

// A content filter (WebKit's content rule list) that blocks every load whose
// address is not file:, data:, blob: or about:, behind the window's content
// policy, for the loads a policy does not govern. A new window is let through
// to the window's own rule: the window never makes one, and a web address a
// page opens that way goes to the desktop as a followed link does, after the
// user's word.
const char* const REGLAS_SIN_RED =
    R"([{"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},)"
    R"( {"trigger": {"url-filter": "^file:"}, "action": {"type": "ignore-previous-rules"}},)"
    R"( {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},)"
    R"( {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}},)"
    R"( {"trigger": {"url-filter": "^about:"}, "action": {"type": "ignore-previous-rules"}},)"
    R"( {"trigger": {"url-filter": ".*", "resource-type": ["popup"]}, "action": {"type": "ignore-previous-rules"}}])";

// Compiles the content filter that keeps pages off the network and adds it to
// `ucm`, before the first page loads. The compiled form lives in the user's
// cache folder (WebKit keeps it in a file). False when it could not be made:
// the Content-Security-Policy still holds then.
bool filtrar_red(WebKitUserContentManager* ucm) {
  std::string carpeta = std::string(g_get_user_cache_dir()) + "/cuadrix/filtros";
  g_mkdir_with_parents(carpeta.c_str(), 0700);
  WebKitUserContentFilterStore* almacen = webkit_user_content_filter_store_new(carpeta.c_str());
  GBytes* reglas = g_bytes_new_static(REGLAS_SIN_RED, std::strlen(REGLAS_SIN_RED));
  struct Compilado {
    GMainLoop* bucle;
    WebKitUserContentFilter* filtro = nullptr;
  } c{g_main_loop_new(nullptr, FALSE)};
  webkit_user_content_filter_store_save(
      almacen, "sin-red", reglas, nullptr,
      [](GObject* o, GAsyncResult* res, gpointer d) {
        auto* c = static_cast<Compilado*>(d);
        GError* err = nullptr;
        c->filtro = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(o), res, &err);
        g_clear_error(&err);
        g_main_loop_quit(c->bucle);
      },
      &c);
  g_main_loop_run(c.bucle);
  g_main_loop_unref(c.bucle);
  g_bytes_unref(reglas);
  g_object_unref(almacen);
  if (!c.filtro) return false;
  webkit_user_content_manager_add_filter(ucm, c.filtro);
  webkit_user_content_filter_unref(c.filtro);
  return true;
}

void al_descargar(WebKitWebContext*, WebKitDownload* descarga, gpointer) { webkit_download_cancel(descarga); }

// Outside debug mode the context menu keeps only editing entries: no reload,
// back, "open link" or "download" that would walk around the rules above.
gboolean al_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  if (AJUSTES.depurar) return FALSE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0;
}

void correr_tras_carga() {
  auto pendientes = std::move(TRAS_CARGA);
  TRAS_CARGA.clear();
  for (auto& f : pendientes) f();
}

// ---- Closing: the close button and cerrar_ventana take this one path.

bool CERRANDO = false;  // main thread: the last write or the question is under way
bool CERRAR_YA = false;  // main thread: the window may go
std::atomic<bool> SIN_PREGUNTAR{false};  // a signal asked the program to end: nobody is asked anything

// Whether the user chose to close without saving `sin_guardar`.
bool cerrar_sin_guardar(const std::vector<std::string>& sin_guardar) {
  std::string lista;
  for (const auto& n : sin_guardar) lista += (lista.empty() ? "" : ", ") + n;
  GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(VENTANA_GTK), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                        GTK_BUTTONS_NONE, "No pude guardar los últimos cambios de: %s.",
                                        lista.c_str());
  gtk_window_set_title(GTK_WINDOW(d), "Cambios sin guardar");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(d),
      "Si el Excel está abierto en otro programa, ciérralo y vuelve: se guardará solo. "
      "Si cierras ahora, esos cambios quedan en una copia aparte en la carpeta Respaldos, "
      "no en el Excel; al abrir Cuadrix otra vez te digo dónde.");
  gtk_dialog_add_button(GTK_DIALOG(d), "_Cerrar sin guardar", GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(d), "_Volver", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
  int r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  return r == GTK_RESPONSE_REJECT;
}

gboolean al_pedir_cierre(GtkWidget*, GdkEvent*, gpointer) {
  if (CERRAR_YA || !AJUSTES.antes_de_cerrar) return FALSE;
  if (CERRANDO) return TRUE;
  CERRANDO = true;
  encargar([] {
    // A close that a signal asked for asks nothing; one whose question was
    // on screen when the signal came goes on as if it had been answered yes.
    bool seguir = true;
    try {
      seguir = SIN_PREGUNTAR || !AJUSTES.dejar_cerrar || AJUSTES.dejar_cerrar();
    } catch (const std::exception&) {
    }
    if (!seguir && !SIN_PREGUNTAR) {
      en_principal([] { CERRANDO = false; });
      return;
    }
    std::vector<std::string> sin_guardar;
    try {
      sin_guardar = AJUSTES.antes_de_cerrar();
    } catch (const std::exception& e) {
      sin_guardar = {e.what()};
    }
    en_principal([sin_guardar] {
      if (VENTANA_GTK && (sin_guardar.empty() || SIN_PREGUNTAR || cerrar_sin_guardar(sin_guardar))) {
        CERRAR_YA = true;
        gtk_widget_destroy(VENTANA_GTK);
      }
      CERRANDO = false;
    });
  });
  return TRUE;
}

// SIGTERM, SIGINT or SIGHUP (a logout, a shutdown, Ctrl+C in a terminal): the
// close path without asking, for nobody waits for the answer. A question on
// screen gets its "no", which for the close dialog is "Cerrar sin guardar";
// what stays unsaved goes to a copy when the loop has ended.
gboolean al_pedir_fin(gpointer) {
  SIN_PREGUNTAR = true;
  GList* ventanas = gtk_window_list_toplevels();
  for (GList* l = ventanas; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && GTK_WIDGET(l->data) != VENTANA_GTK)
      gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_REJECT);
  g_list_free(ventanas);
  if (VENTANA_GTK && !CERRANDO) gtk_window_close(GTK_WINDOW(VENTANA_GTK));
  return G_SOURCE_CONTINUE;
}

// The document shown keeps its reach when the load that was to replace it
// stopped without doing so.
void sigue_mostrado() {
  if (!SALIENTE.marca.empty()) MOSTRADO = std::exchange(SALIENTE, Documento{});
}

void al_cargar(WebKitWebView*, WebKitLoadEvent evento, gpointer) {
  // The window moves on: the document shown so far reaches no more than any
  // page, whatever its timers and its pagehide still send.
  if (evento == WEBKIT_LOAD_STARTED && !MOSTRADO.marca.empty()) SALIENTE = std::exchange(MOSTRADO, Documento{});
  if (evento == WEBKIT_LOAD_COMMITTED) MOSTRADO = SALIENTE = {};
  if (evento == WEBKIT_LOAD_FINISHED) {
    sigue_mostrado();
    correr_tras_carga();
  }
}

// A move that changes only the address's fragment (back to the launcher while
// it is shown) is a navigation within the page: the view is loading for a
// moment and then stops without a "finished" event. Scripts that waited for
// the load run when the loading stops, whichever way it stopped.
void al_cambiar_carga(WebKitWebView* vista, GParamSpec*, gpointer) {
  if (webkit_web_view_is_loading(vista)) return;
  sigue_mostrado();
  correr_tras_carga();
}

void al_cerrar(GtkWidget*, gpointer) {
  VIVA = false;
  VENTANA_GTK = nullptr;
  VISTA = nullptr;
  gtk_main_quit();
}

// ---- Page calls.

// A page's string whole, with its length: a NUL inside does not end it.
std::string texto_de(JSCValue* v) {
  GBytes* b = jsc_value_to_string_as_bytes(v);
  if (!b) return "";
  gsize n = 0;
  const char* d = static_cast<const char*>(g_bytes_get_data(b, &n));
  std::string r(d ? d : "", d ? n : 0);
  g_bytes_unref(b);
  return r;
}

void responder(WebKitScriptMessageReply* resp, JSCContext* ctx, const std::string& texto) {
  JSCValue* v = jsc_value_new_string(ctx, texto.c_str());
  webkit_script_message_reply_return_value(resp, v);
  g_object_unref(v);
}

gboolean al_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resp, gpointer) {
  JSCContext* ctx = jsc_value_get_context(valor);
  std::string texto = texto_de(valor);
  // Only the bridge script carries the key. Its message is JSON written by the
  // engine's own JSON writer, which never holds a raw NUL: one is a forged
  // message (the JSON reader would stop there and take what came before).
  // [clave, marca, documento] greets; [clave, marca, documento, op, [args]] calls.
  json m;
  bool valido = false;
  try {
    m = comun::analizar_json(texto);
    valido = m.is_array() && (m.size() == 3 || (m.size() == 5 && m[3].is_string() && m[4].is_array())) &&
             m[0] == AJUSTES.clave && m[1].is_string() && m[2].is_string();
  } catch (const std::exception&) {
  }
  if (!valido || !VISTA) {
    responder(resp, ctx, json{{"x", "Llamada no permitida."}}.dump());
    return TRUE;
  }
  if (m.size() == 3) {
    MOSTRADO = {m[1].get<std::string>(), m[2].get<std::string>()};
    responder(resp, ctx, "{}");
    return TRUE;
  }
  // A call reaches as far as its document does while that document is shown;
  // from any other only as far as every page.
  std::string documento;
  if (!MOSTRADO.marca.empty() && m[1] == MOSTRADO.marca && m[2] == MOSTRADO.direccion &&
      permitida(MOSTRADO.direccion.c_str()))
    documento = MOSTRADO.direccion;
  json pedido = json::array({m[3]});
  for (auto& a : m[4]) pedido.push_back(std::move(a));
  webkit_script_message_reply_ref(resp);
  g_object_ref(ctx);
  bool aparte = std::find(AJUSTES.aparte.begin(), AJUSTES.aparte.end(), pedido[0]) != AJUSTES.aparte.end();
  auto trabajo = [pedido = std::move(pedido), documento, resp, ctx] {
    json r = AJUSTES.atender(pedido, documento);
    std::string t = r.dump(-1, ' ', false, json::error_handler_t::replace);
    en_principal([t, resp, ctx] {
      responder(resp, ctx, t);
      webkit_script_message_reply_unref(resp);
      g_object_unref(ctx);
    });
  };
  if (aparte)
    std::thread(std::move(trabajo)).detach();
  else
    encargar(std::move(trabajo));
  return TRUE;
}

void al_evaluar(GObject* obj, GAsyncResult* res, gpointer d) {
  std::unique_ptr<std::shared_ptr<Espera>> e(static_cast<std::shared_ptr<Espera>*>(d));
  GError* err = nullptr;
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(obj), res, &err);
  if (!v) {
    (*e)->fallar(mensaje(err));
    return;
  }
  json r = nullptr;
  if (jsc_value_is_string(v)) {
    r = texto_de(v);
  } else if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
    char* s = jsc_value_to_json(v, 0);
    try {
      r = s ? comun::analizar_json(s) : json(nullptr);
    } catch (const std::exception&) {
      r = nullptr;
    }
    g_free(s);
  }
  g_object_unref(v);
  (*e)->dar(std::move(r));
}

void al_responder_dialogo(GtkNativeDialog* d, gint respuesta, gpointer dato) {
  auto& e = *static_cast<std::shared_ptr<Espera>*>(dato);
  json rutas = json::array();
  if (respuesta == GTK_RESPONSE_ACCEPT) {
    GSList* lista = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    for (GSList* l = lista; l; l = l->next) rutas.push_back(static_cast<char*>(l->data));
    g_slist_free_full(lista, g_free);
  }
  e->dar(std::move(rutas));
  g_object_unref(d);
}

}  // namespace

void identidad(const std::string& nombre) {
  g_set_prgname(nombre.c_str());
  gdk_set_program_class(nombre.c_str());
}

bool iniciar(int& argc, char**& argv) {
  HILO_PRINCIPAL = std::this_thread::get_id();
  GTK_LISTO = gtk_init_check(&argc, &argv);
  return GTK_LISTO;
}

namespace {
// The window's icon from PNG files (each a size), kept for its dialogs too.
void poner_iconos(GtkWindow* w, const std::vector<std::string>& archivos) {
  GList* lista = nullptr;
  for (const auto& a : archivos)
    if (GdkPixbuf* p = gdk_pixbuf_new_from_file(a.c_str(), nullptr)) lista = g_list_append(lista, p);
  if (!lista) {
    gtk_window_set_default_icon_name("com.orvana.Cuadrix");
    return;
  }
  gtk_window_set_default_icon_list(lista);
  gtk_window_set_icon_list(w, lista);
  g_list_free_full(lista, g_object_unref);
}
}  // namespace

void crear_ventana(const Ventana& v) {
  AJUSTES = v;
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), v.titulo.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w), v.ancho, v.alto);
  GdkGeometry g{};
  g.min_width = v.min_ancho;
  g.min_height = v.min_alto;
  gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &g, GDK_HINT_MIN_SIZE);
  poner_iconos(GTK_WINDOW(w), v.iconos);

  GdkRGBA color;
  if (!gdk_rgba_parse(&color, v.color.c_str())) gdk_rgba_parse(&color, "#0A0A11");
  GtkCssProvider* css = gtk_css_provider_new();
  std::string regla = "window { background-color: " + v.color + "; }";
  gtk_css_provider_load_from_data(css, regla.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  for (const auto& guion : v.guiones) {
    WebKitUserScript* s = webkit_user_script_new(guion.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  }
  if (!v.estilo.empty()) {
    WebKitUserStyleSheet* s = webkit_user_style_sheet_new(v.estilo.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(ucm, s);
    webkit_user_style_sheet_unref(s);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, v.manejador.c_str(), nullptr);
  std::string senal = "script-message-with-reply-received::" + v.manejador;
  g_signal_connect(ucm, senal.c_str(), G_CALLBACK(al_mensaje), nullptr);

  // No page reaches the network: the policy governs what a page loads and
  // connects to, the filter every load the policy does not govern.
  filtrar_red(ucm);
  GtkWidget* vista = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm,
                                             "default-content-security-policy",
                                             v.politica.empty() ? nullptr : v.politica.c_str(), nullptr));
  g_object_unref(ucm);
  VISTA = WEBKIT_WEB_VIEW(vista);
  WebKitSettings* ajustes = webkit_web_view_get_settings(VISTA);
  webkit_settings_set_enable_developer_extras(ajustes, v.depurar);
  // window.open() reaches al_crear even without a click, where it is refused
  // unless the user's gesture opened it; no second window is ever made.
  webkit_settings_set_javascript_can_open_windows_automatically(ajustes, TRUE);
  // A page the window leaves is dropped, never kept frozen to come back by
  // history: every page shown is a fresh document whose bridge script greets.
  webkit_settings_set_enable_page_cache(ajustes, FALSE);
  sin_conexiones(VISTA);
  webkit_web_view_set_background_color(VISTA, &color);
  g_signal_connect(webkit_web_view_get_context(VISTA), "download-started", G_CALLBACK(al_descargar), nullptr);
  g_signal_connect(VISTA, "decide-policy", G_CALLBACK(al_decidir), nullptr);
  g_signal_connect(VISTA, "create", G_CALLBACK(al_crear), nullptr);
  g_signal_connect(VISTA, "context-menu", G_CALLBACK(al_menu), nullptr);
  g_signal_connect(VISTA, "load-changed", G_CALLBACK(al_cargar), nullptr);
  g_signal_connect(VISTA, "notify::is-loading", G_CALLBACK(al_cambiar_carga), nullptr);
  g_signal_connect(w, "destroy", G_CALLBACK(al_cerrar), nullptr);
  g_signal_connect(w, "delete-event", G_CALLBACK(al_pedir_cierre), nullptr);

  gtk_container_add(GTK_CONTAINER(w), vista);
  VENTANA_GTK = w;
  VIVA = true;
  gtk_widget_show_all(w);
  webkit_web_view_load_uri(VISTA, v.url.c_str());
  if (v.depurar) webkit_web_inspector_show(webkit_web_view_get_inspector(VISTA));
}

void ejecutar(std::function<void()> al_arrancar) {
  HILO_PRINCIPAL = std::this_thread::get_id();
  std::thread trabajador(trabajar);
  if (al_arrancar) en_principal([f = std::move(al_arrancar)] { std::thread(f).detach(); });
  for (int senal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(senal, al_pedir_fin, nullptr);
  if (VIVA) gtk_main();
  // Calls the pages sent before the window closed still run: a row saved just
  // before closing is written.
  {
    std::lock_guard<std::mutex> l(M_COLA);
    COLA_FIN = true;
    CV_COLA.notify_all();
  }
  trabajador.join();
}

void cargar(const std::string& url) {
  if (!VIVA) {
    std::lock_guard<std::mutex> l(M_MOVIMIENTO);
    MOVIMIENTO = url;
    return;
  }
  en_principal([url] {
    if (VISTA) webkit_web_view_load_uri(VISTA, url.c_str());
  });
}

void cerrar_ventana() {
  CIERRE = true;
  if (!VIVA) return;
  en_principal([] {
    if (VENTANA_GTK) gtk_window_close(GTK_WINDOW(VENTANA_GTK));
  });
}

void al_frente() {
  if (!VIVA) return;
  en_principal([] {
    if (VENTANA_GTK) gtk_window_present(GTK_WINDOW(VENTANA_GTK));
  });
}

void lanzar(const std::string& js) {
  if (!VIVA) return;
  en_principal([js] {
    if (VISTA) webkit_web_view_evaluate_javascript(VISTA, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

json evaluar(const std::string& js, int espera_ms) {
  if (!VIVA) throw std::runtime_error("No hay ventana.");
  if (en_hilo_principal()) throw std::runtime_error("evaluar no puede esperar en el hilo de la ventana.");
  auto e = std::make_shared<Espera>();
  en_principal([e, js] {
    if (!VISTA) return e->fallar("No hay ventana.");
    auto correr = [e, js] {
      if (!VISTA) return e->fallar("No hay ventana.");
      webkit_web_view_evaluate_javascript(VISTA, js.c_str(), -1, nullptr, nullptr, nullptr, al_evaluar,
                                          new std::shared_ptr<Espera>(e));
    };
    if (webkit_web_view_is_loading(VISTA))
      TRAS_CARGA.push_back(correr);
    else
      correr();
  });
  if (!e->esperar(espera_ms)) throw std::runtime_error("La página no respondió a tiempo.");
  if (!e->error.empty()) throw std::runtime_error(e->error);
  return e->valor;
}

Eleccion elegir_archivo(const std::string& titulo, const std::vector<Filtro>& filtros) {
  if (!VIVA) return {{}, "No hay ventana donde mostrar el diálogo de archivos."};
  if (en_hilo_principal()) return {{}, "El diálogo de archivos no puede esperar en el hilo de la ventana."};
  auto e = std::make_shared<Espera>();
  en_principal([e, titulo, filtros] {
    if (!VENTANA_GTK) return e->fallar("No hay ventana donde mostrar el diálogo de archivos.");
    GtkFileChooserNative* d = gtk_file_chooser_native_new(titulo.c_str(), GTK_WINDOW(VENTANA_GTK),
                                                          GTK_FILE_CHOOSER_ACTION_OPEN, "_Abrir", "_Cancelar");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), FALSE);
    for (const auto& f : filtros) {
      GtkFileFilter* filtro = gtk_file_filter_new();
      gtk_file_filter_set_name(filtro, f.nombre.c_str());
      for (const auto& p : f.patrones) gtk_file_filter_add_pattern(filtro, p.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filtro);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
    g_signal_connect_data(
        d, "response", G_CALLBACK(al_responder_dialogo), new std::shared_ptr<Espera>(e),
        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<Espera>*>(p); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
  });
  e->esperar(-1);
  if (!e->error.empty()) return {{}, e->error};
  Eleccion r;
  for (const auto& p : e->valor) r.rutas.push_back(p.get<std::string>());
  return r;
}

bool preguntar(const std::string& titulo, const std::string& texto, const std::string& si, const std::string& no) {
  if (!GTK_LISTO) return true;
  if (!VIVA || SIN_PREGUNTAR || en_hilo_principal()) return false;
  static std::mutex una_a_la_vez;
  std::lock_guard<std::mutex> turno(una_a_la_vez);
  if (SIN_PREGUNTAR) return false;
  auto e = std::make_shared<Espera>();
  en_principal([e, titulo, texto, si, no] {
    if (!VENTANA_GTK) return e->fallar("No hay ventana.");
    if (SIN_PREGUNTAR) return e->dar(false);
    GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(VENTANA_GTK), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", texto.c_str());
    gtk_window_set_title(GTK_WINDOW(d), titulo.c_str());
    gtk_dialog_add_button(GTK_DIALOG(d), no.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(d), si.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_REJECT);
    g_signal_connect_data(
        d, "response",
        G_CALLBACK(+[](GtkDialog* dialogo, gint respuesta, gpointer dato) {
          (*static_cast<std::shared_ptr<Espera>*>(dato))->dar(respuesta == GTK_RESPONSE_ACCEPT);
          gtk_widget_destroy(GTK_WIDGET(dialogo));
        }),
        new std::shared_ptr<Espera>(e), [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<Espera>*>(p); },
        GConnectFlags(0));
    gtk_widget_show(d);
  });
  e->esperar(-1);
  return e->error.empty() && e->valor == true;
}

std::string copiar(const std::string& texto) {
  if (!GTK_LISTO) return "No hay portapapeles: el programa corre sin ventana.";
  auto poner = [texto]() -> std::string {
    GtkClipboard* c = gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
    if (!c) return "No hay portapapeles disponible.";
    gtk_clipboard_set_text(c, texto.data(), static_cast<gint>(texto.size()));
    // Hand the text to the desktop's clipboard manager when the program ends.
    gtk_clipboard_set_can_store(c, nullptr, 0);
    return "";
  };
  if (en_hilo_principal()) return poner();
  auto e = std::make_shared<Espera>();
  en_principal([e, poner] {
    std::string error = poner();
    if (error.empty())
      e->dar(true);
    else
      e->fallar(error);
  });
  if (!e->esperar(10000)) return "El portapapeles no respondió a tiempo.";
  return e->error;
}

std::string tomar_movimiento() {
  std::lock_guard<std::mutex> l(M_MOVIMIENTO);
  return std::exchange(MOVIMIENTO, std::string());
}

bool cierre_pedido() { return CIERRE; }

}  // namespace gtk

const Frente& frente_gtk() {
  static const Frente f{"gtk",
                        gtk::identidad,
                        gtk::iniciar,
                        gtk::crear_ventana,
                        gtk::ejecutar,
                        gtk::cargar,
                        gtk::cerrar_ventana,
                        gtk::al_frente,
                        gtk::lanzar,
                        gtk::evaluar,
                        gtk::elegir_archivo,
                        gtk::preguntar,
                        gtk::copiar,
                        gtk::tomar_movimiento,
                        gtk::cierre_pedido};
  return f;
}

}  // namespace plataforma
