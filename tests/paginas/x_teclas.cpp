// Xlib lives here, apart from the tests, whose names its macros would clash with.
#include "x_teclas.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>

namespace prueba {

namespace {

// Xlib's default error handler ends the process: a window that goes away
// while keys are pressed must only make the call fail.
int ignorar(Display*, XErrorEvent*) { return 0; }

// Holds one X connection for the length of a call. The error handler belongs to the whole process,
// not to the connection, so the previous one is kept and put back on destruction.
struct Pantalla {
  Display* d;
  XErrorHandler previo;
  explicit Pantalla(const std::string& nombre) : d(XOpenDisplay(nombre.c_str())), previo(nullptr) {
    if (d) previo = XSetErrorHandler(ignorar);
  }
  ~Pantalla() {
    if (!d) return;
    // Waits for the server to answer what is still queued, so late errors reach ignorar and not
    // the restored handler.
    XSync(d, False);
    XSetErrorHandler(previo);
    XCloseDisplay(d);
  }
};

// Focusing a window that is not viewable is an X error, which ignorar swallows, so callers get no
// sign that the focus failed.
void enfocar(Display* d, unsigned long ventana) {
  XRaiseWindow(d, ventana);
  XSetInputFocus(d, ventana, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

// Presses and lets go of `k` with the keys `con` held.
void pulsar(Display* d, KeyCode k, const std::vector<KeyCode>& con) {
  for (KeyCode m : con) XTestFakeKeyEvent(d, m, True, CurrentTime);
  XTestFakeKeyEvent(d, k, True, CurrentTime);
  XTestFakeKeyEvent(d, k, False, CurrentTime);
  // Modifiers go up in reverse order: Control, Shift, f is released as f, Shift, Control. XTest
  // events carry no target window; they go to whichever has the focus, hence enfocar first.
  for (auto m = con.rbegin(); m != con.rend(); ++m) XTestFakeKeyEvent(d, *m, False, CurrentTime);
  XSync(d, False);
}

}  // namespace

bool teclear(const std::string& pantalla, unsigned long ventana, const std::string& tecla,
             const std::vector<std::string>& con) {
  Pantalla p(pantalla);
  if (!p.d) return false;
  KeyCode k = XKeysymToKeycode(p.d, XStringToKeysym(tecla.c_str()));
  std::vector<KeyCode> mods;
  for (const auto& m : con) mods.push_back(XKeysymToKeycode(p.d, XStringToKeysym(m.c_str())));
  // An unknown name ends up as keycode 0. Every key is checked before the focus moves, so a false
  // return has pressed nothing.
  for (KeyCode m : mods)
    if (!m) return false;
  if (!k) return false;
  enfocar(p.d, ventana);
  pulsar(p.d, k, mods);
  return true;
}

bool dar_foco(const std::string& pantalla, unsigned long ventana) {
  Pantalla p(pantalla);
  if (!p.d) return false;
  enfocar(p.d, ventana);
  return true;
}

bool escribir(const std::string& pantalla, unsigned long ventana, const std::string& texto) {
  Pantalla p(pantalla);
  if (!p.d) return false;
  KeyCode mayus = XKeysymToKeycode(p.d, XK_Shift_L);
  enfocar(p.d, ventana);
  for (char c : texto) {
    KeySym s = NoSymbol;
    bool con_mayus = false;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // Latin-1 keysyms equal their character codes, so 'A' becomes the keysym of 'a' (0x61) with
      // Shift held.
      s = static_cast<KeySym>(std::tolower(static_cast<unsigned char>(c)));
      con_mayus = std::isupper(static_cast<unsigned char>(c));
    } else if (c == ' ') {
      s = XK_space;
    } else if (c == ',') {
      s = XK_comma;
    } else if (c == '.') {
      s = XK_period;
    } else if (c == '/') {
      s = XK_slash;
    } else if (c == '-') {
      s = XK_minus;
    } else if (c == ':') {
      s = XK_semicolon;
      con_mayus = true;
    }
    KeyCode k = s == NoSymbol ? 0 : XKeysymToKeycode(p.d, s);
    // Unlike teclear, this stops midway: "ab#c" types a and b, then returns false.
    if (!k) return false;
    pulsar(p.d, k, con_mayus ? std::vector<KeyCode>{mayus} : std::vector<KeyCode>{});
  }
  return true;
}

bool a_la_vista(const std::string& pantalla, unsigned long ventana) {
  Pantalla p(pantalla);
  if (!p.d) return false;
  XWindowAttributes a;
  // IsViewable also requires every ancestor to be mapped. A window already gone makes the query
  // return 0, hence false.
  return XGetWindowAttributes(p.d, ventana, &a) && a.map_state == IsViewable;
}

namespace {

// Returns -1 when the property is missing or is not a single 32-bit value.
long pid_de(Display* d, Window w, Atom propiedad) {
  Atom tipo;
  int formato;
  unsigned long n = 0, resto = 0;
  unsigned char* datos = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, propiedad, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto, &datos) ==
          Success &&
      datos) {
    // Xlib hands over format 32 data as an array of long, even where long has 64 bits.
    if (n == 1 && formato == 32) pid = *reinterpret_cast<long*>(datos);
    XFree(datos);
  }
  return pid;
}

// The viewable window of `pid` with the largest area below `w`.
void buscar_de(Display* d, Window w, Atom propiedad, long pid, Window& mejor, long& area) {
  XWindowAttributes a;
  if (pid_de(d, w, propiedad) == pid && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
      static_cast<long>(a.width) * a.height > area) {
    mejor = w;
    area = static_cast<long>(a.width) * a.height;
  }
  Window raiz, padre, *hijos = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &raiz, &padre, &hijos, &n)) return;
  // The recursion shares mejor and area, so a 980x620 window (607600) replaces a 10x10 one (100)
  // at any depth; on a tie the first found stays.
  for (unsigned i = 0; i < n; ++i) buscar_de(d, hijos[i], propiedad, pid, mejor, area);
  if (hijos) XFree(hijos);
}

}  // namespace

unsigned long ventana_de_proceso(const std::string& pantalla, long pid) {
  Pantalla p(pantalla);
  // Rejecting pid <= 0 also keeps -1 from matching windows without the property.
  if (!p.d || pid <= 0) return 0;
  Window mejor = 0;
  long area = 0;
  buscar_de(p.d, DefaultRootWindow(p.d), XInternAtom(p.d, "_NET_WM_PID", False), pid, mejor, area);
  return mejor;
}

}  // namespace prueba
