// What a window manager's close button sends to a window: a WM_DELETE_WINDOW
// message. Apart from the tests, whose headers Xlib's macros would clash with.
#include <X11/Xlib.h>

#include <string>

bool pedir_cierre(const std::string& pantalla, unsigned long ventana) {
  Display* d = XOpenDisplay(pantalla.c_str());
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = ventana;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  Status ok = XSendEvent(d, ventana, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  return ok != 0;
}
