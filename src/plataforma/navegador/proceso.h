// The browser's process: finding the program, ending one left on the profile,
// starting it tied to this process, and ending it.
//
//   buscar_programa(nombre)        the executable a name stands for (a path, or found on PATH)
//   terminar_dueno_del_perfil(p)   ends a browser left running on the profile folder p
//   lanzar_proceso(args, tubo)     starts args[0] with args; dies with this process
//   terminado(pid)                 whether a started process has ended (reaps it)
//   terminar(pid)                  ends a started process and its group, and reaps it
//
// On Windows (proceso_windows.cpp) PATH is split at ";" and ".exe" is tried,
// the process is tied to the program by a job object instead of a group and
// SIGKILL, ending asks its windows to close and then ends the job, and no
// debugging pipe is given.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace navegador {

// The executable that `nombre` names: itself when it holds a "/" and may be
// run, else the first match on PATH. "" when there is none.
std::string buscar_programa(const std::string& nombre);

// A browser that still runs on the profile folder `perfil` (its SingletonLock,
// a link to "<host>-<pid>", names a live process whose command line mentions
// the folder) is ended: otherwise a new start would hand its window to that
// one and end at once. Waits until it is gone (SIGTERM, then SIGKILL).
void terminar_dueno_del_perfil(const std::string& perfil);

// Starts `args[0]` with `args` in a process group of its own, which gets
// SIGKILL when the calling thread ends (call it from the main thread). The
// pid, or -1 with errno set when it could not start. A `tubo` given (>= 0)
// becomes the process's descriptors 3 and 4 (the browser's debugging pipe).
pid_t lanzar_proceso(const std::vector<std::string>& args, int tubo = -1);

// Whether the started process `pid` has ended; reaps it when it has.
bool terminado(pid_t pid);

// Sends SIGTERM to `pid`'s group, SIGKILL after `espera_ms`, and reaps it.
void terminar(pid_t pid, int espera_ms = 5000);

}  // namespace navegador
