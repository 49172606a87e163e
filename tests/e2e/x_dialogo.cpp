// Xlib lives here, apart from the tests, whose names its macros would clash with.
#include "x_dialogo.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <string>

namespace prueba {

namespace {

// The window's title: _NET_WM_NAME (UTF-8, which Chromium sets as the only
// readable one), else WM_NAME.
bool titulada(Display* d, Window w, const std::string& titulo) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False), red = XInternAtom(d, "_NET_WM_NAME", False), tipo;
  int formato;
  unsigned long n, resto;
  unsigned char* datos = nullptr;
  if (XGetWindowProperty(d, w, red, 0, 1024, False, utf8, &tipo, &formato, &n, &resto, &datos) == Success && datos) {
    bool es = tipo == utf8 && formato == 8 && titulo == std::string(reinterpret_cast<char*>(datos), n);
    XFree(datos);
    if (es) return true;
  }
  char* nombre = nullptr;
  if (XFetchName(d, w, &nombre) && nombre) {
    bool es = titulo == nombre;
    XFree(nombre);
    return es;
  }
  return false;
}

Window buscar(Display* d, Window w, const std::string& titulo) {
  if (titulada(d, w, titulo)) return w;
  Window raiz, padre, *hijos = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &raiz, &padre, &hijos, &n)) return 0;
  Window r = 0;
  for (unsigned i = 0; i < n && !r; ++i) r = buscar(d, hijos[i], titulo);
  if (hijos) XFree(hijos);
  return r;
}

// Xlib's default error handler ends the process: a window that goes away while
// it is searched or answered must only make the call fail.
int ignorar(Display*, XErrorEvent*) { return 0; }

}  // namespace

unsigned long ventana_titulada(const std::string& pantalla, const std::string& titulo) {
  Display* d = XOpenDisplay(pantalla.c_str());
  if (!d) return 0;
  auto previo = XSetErrorHandler(ignorar);
  Window w = buscar(d, DefaultRootWindow(d), titulo);
  XSync(d, False);
  XSetErrorHandler(previo);
  XCloseDisplay(d);
  return w;
}

bool mostrada(const std::string& pantalla, unsigned long ventana) {
  Display* d = XOpenDisplay(pantalla.c_str());
  if (!d) return false;
  auto previo = XSetErrorHandler(ignorar);
  XWindowAttributes a{};
  bool r = XGetWindowAttributes(d, ventana, &a) && a.map_state == IsViewable;
  XSync(d, False);
  XSetErrorHandler(previo);
  XCloseDisplay(d);
  return r;
}

bool pulsar(const std::string& pantalla, unsigned long ventana, const std::string& tecla, bool alt) {
  Display* d = XOpenDisplay(pantalla.c_str());
  if (!d) return false;
  auto previo = XSetErrorHandler(ignorar);
  KeyCode k = XKeysymToKeycode(d, XStringToKeysym(tecla.c_str()));
  KeyCode a = XKeysymToKeycode(d, XK_Alt_L);
  bool ok = k != 0;
  if (ok) {
    XRaiseWindow(d, ventana);
    XSetInputFocus(d, ventana, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    if (alt) XTestFakeKeyEvent(d, a, True, CurrentTime);
    XTestFakeKeyEvent(d, k, True, CurrentTime);
    XTestFakeKeyEvent(d, k, False, CurrentTime);
    if (alt) XTestFakeKeyEvent(d, a, False, CurrentTime);
    XSync(d, False);
  }
  XSetErrorHandler(previo);
  XCloseDisplay(d);
  return ok;
}

bool clic(const std::string& pantalla, int x, int y) {
  Display* d = XOpenDisplay(pantalla.c_str());
  if (!d) return false;
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace prueba
