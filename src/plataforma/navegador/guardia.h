// Keeps the browser's window on the program's own pages. A page can always
// move the window (`location = ...`); the browser reaches no other site, but
// the window would show the browser's error page and the program would lose
// its page. When the program starts the browser itself it gives it a
// debugging pipe (--remote-debugging-pipe reads commands from descriptor 3
// and writes to descriptor 4) and asks to hold every document load; each one
// goes on only when the program allows its address, and the others are
// cancelled, which leaves the page where it was.
//
//   Guardia                          the program's end of the pipe and its reader
//   preparar(g)                      makes the pipe, before the browser starts
//   extremo_del_navegador(g)         the descriptor the browser gets as both 3 and 4
//   vigilar(g, permitida)            after the start: holds every document load from then on
//   soltar(g)                        closes the pipe and waits for the reader
#pragma once
#include <functional>
#include <string>
#include <thread>

namespace navegador {

struct Guardia {
  int nuestro = -1;      // the program's end
  int del_navegador = -1;  // the browser's end, closed here once it started
  std::thread lector;
};

// Makes the pipe (a socket pair, so that writing to a browser that has gone
// never raises SIGPIPE). False when it could not be made.
bool preparar(Guardia& g);

// The descriptor to give the browser as its 3 and 4.
int extremo_del_navegador(const Guardia& g);

// Closes the browser's end here, asks the browser to hold every document load
// of every window and frame, and starts the reader, which lets a load go on
// when `permitida(url)` says so and cancels it otherwise. `permitida` runs on
// the reader's thread.
void vigilar(Guardia& g, std::function<bool(const std::string& url)> permitida);

// Closes the pipe and waits for the reader to end. Safe to call twice.
void soltar(Guardia& g);

}  // namespace navegador
