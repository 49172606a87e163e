// The window functions of plataforma.h, forwarded to the front end chosen at
// start (or the build's default one).
#include "plataforma/plataforma.h"

#include <atomic>

#ifdef CX_FRENTE_GTK
#include "plataforma/gtk/frente_gtk.h"
#else
#include "plataforma/navegador/frente_navegador.h"
#endif

namespace plataforma {

namespace {

// Null until usar() runs. Only the address is kept, so the table given to usar() must outlive
// every later call; atomic because callers may be on different threads.
std::atomic<const Frente*> ELEGIDO{nullptr};

}  // namespace

void usar(const Frente& f) { ELEGIDO = &f; }

// Looked up again on every call, so a usar() made after crear_ventana() would send later calls to
// a front end that did not create the window.
const Frente& frente() {
  // Loaded once, so the null test and the dereference see the same pointer even if usar() runs in
  // between.
  const Frente* f = ELEGIDO;
  if (f) return *f;
#ifdef CX_FRENTE_GTK
  return frente_gtk();
#else
  return frente_navegador();
#endif
}

void identidad(const std::string& nombre) { frente().identidad(nombre); }
bool iniciar(int& argc, char**& argv) { return frente().iniciar(argc, argv); }
void crear_ventana(const Ventana& v) { frente().crear_ventana(v); }
void ejecutar(std::function<void()> al_arrancar) { frente().ejecutar(std::move(al_arrancar)); }
void cargar(const std::string& url) { frente().cargar(url); }
void cerrar_ventana() { frente().cerrar_ventana(); }
void al_frente() { frente().al_frente(); }
void lanzar(const std::string& js) { frente().lanzar(js); }
// Exceptions pass through: the GTK table throws std::runtime_error without a window, on the
// window's own thread or on timeout.
json evaluar(const std::string& js, int espera_ms) { return frente().evaluar(js, espera_ms); }
Eleccion elegir_archivo(const std::string& titulo, const std::vector<Filtro>& filtros) {
  return frente().elegir_archivo(titulo, filtros);
}
bool preguntar(const std::string& titulo, const std::string& texto, const std::string& si, const std::string& no) {
  return frente().preguntar(titulo, texto, si, no);
}
std::string copiar(const std::string& texto) { return frente().copiar(texto); }
// Reading consumes it in the GTK table: a second call gives an empty string until another address
// is stored.
std::string tomar_movimiento() { return frente().tomar_movimiento(); }
bool cierre_pedido() { return frente().cierre_pedido(); }

}  // namespace plataforma
