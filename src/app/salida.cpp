#include "app/salida.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace app {

#ifdef _WIN32

namespace {

// Whether the process was given a standard stream (a windowed program started
// from a console has none; one started with its output sent to a file has it).
bool con_flujo(DWORD cual) {
  HANDLE h = GetStdHandle(cual);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void preparar_salida(bool texto) {
  if (texto && !con_flujo(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    [[maybe_unused]] std::FILE* f = std::freopen("CONOUT$", "w", stdout);
    f = std::freopen("CONOUT$", "w", stderr);
  }
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::FILE* salida_del_protocolo() {
  std::fflush(stdout);
  int fd = _dup(_fileno(stdout));
  std::FILE* f = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!f || _dup2(_fileno(stderr), _fileno(stdout)) < 0) return nullptr;
  return f;
}

#else

void preparar_salida(bool) {}

std::FILE* salida_del_protocolo() {
  std::fflush(stdout);
  int fd = dup(STDOUT_FILENO);
  std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
  return f;
}

#endif

}  // namespace app
