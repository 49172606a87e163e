// One program per home folder. The first start holds an flock on
// "<home>/.cuadrix-en-uso" for its whole run (the kernel lets it go when the
// process ends, killed or not) and writes in it how it runs. A later start on
// the same folder does not run a second data store: a window hands over to the
// first window through a Unix socket named from the home folder (the first
// comes to the front, the second ends with 0); anything else ends at once with
// a Spanish line on standard error and status 1. On Windows (windows/instancia.cpp)
// the lock is LockFileEx on the same file and the channel a named pipe.
//
//   tomar_carpeta(base, ventana, al_frente)
//       -1 when this process now holds the folder (go on); otherwise the exit
//       status to end with. A window that holds it calls al_frente (on a thread
//       of its own) when a second window start hands over.
#pragma once
#include <functional>
#include <string>

namespace app {

int tomar_carpeta(const std::string& base, bool ventana, std::function<void()> al_frente);

// The channel's name for a home folder: on Linux the socket's (abstract
// namespace, without its NUL); on Windows the pipe's, "\\.\pipe\cuadrix-<hash>",
// the same for every spelling of the folder (case, separators) by one user.
std::string nombre_del_canal(const std::string& base);

}  // namespace app
