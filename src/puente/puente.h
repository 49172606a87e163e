// `cuadrix --puente`: the page bridge without a window, for tests and scripts.
// It needs no display.
//
// Protocol, one line each way per call, UTF-8, on standard input and output:
//   in:   a JSON array, the operation's name and then its arguments:
//           ["abrir", "arqueo-caja"]     ["cerrar_pestana", "a", "a"]     ["hoy"]
//   out:  {"r": reply}             the operation's reply
//         {"x": "failure text"}    the call failed (what a page's Promise is rejected with);
//                                  also for a line that is not JSON or not a call
//         plus "url": "<address>"  when the call moved the window: the view URL the
//                                  window would have loaded
// Blank input lines are skipped. ["cerrar"] answers and then ends the driver;
// so does the end of input, and so do SIGTERM, SIGINT and SIGHUP (at once,
// between or during calls). At the end, every template whose last workbook
// write failed is written once more; one that still cannot be saved is named
// on standard error, its changes go to an unsaved copy (app/cierre.h) also
// named there, and the program ends with status 1. Saves blocked meanwhile
// are retried by themselves (registro/reintento.h). A second program on the
// same home folder is refused at start (instancia.h). instalar_elegir answers as for a dialog that could
// not be shown, and copiar as for a missing clipboard. The home folder is the
// executable's folder, as for the window. Anything else the program prints
// (a line per unreadable manifest at each scan) goes to standard error, so
// standard output carries only the protocol's lines.
#pragma once
#include <cstdio>
#include <istream>

namespace app {

// Runs the protocol until `cerrar` or the end of input; returns the exit status.
int puente(std::istream& entrada, std::FILE* salida);

}  // namespace app
