// File writing for the installer: files written whole or as a stream, copies
// that keep the modification time, and new files in the shared temporary
// folder that never write through a link planted under their name.
//
//   Salida                             a file open for writing (closed on destruction)
//   copiar_con_fecha(origen, destino)  copy with the source's modification time
//   escribir_nuevo(ruta, bytes)        a fresh file at `ruta`, replacing what was there
//
// Every failure throws std::runtime_error with a Spanish message naming the file.
#pragma once
#include <string>

namespace instalador {

// A file open for writing. With `nuevo`, whatever lies at `ruta` (a file or a
// link) is removed first and the file is created afresh, never through a link;
// otherwise an existing file is truncated and written in place. A file created
// gets `modo` (less the umask); private by default, as the temporary folder is shared.
struct Salida {
  Salida(const std::string& ruta, bool nuevo, unsigned modo = 0600);
  ~Salida();
  Salida(const Salida&) = delete;
  Salida& operator=(const Salida&) = delete;

  void escribir(const char* datos, size_t n);
  // Sets the modification time (nanoseconds since the epoch) and closes the file.
  void cerrar(long long mtime_ns = -1);

  std::string ruta;
  int fd = -1;
};

// Copies `origen` to `destino` with its modification time. With `nuevo`, the
// copy is created afresh as in Salida.
void copiar_con_fecha(const std::string& origen, const std::string& destino, bool nuevo);

// Writes `bytes` to a fresh file at `ruta` (as Salida with `nuevo`).
void escribir_nuevo(const std::string& ruta, const std::string& bytes);

}  // namespace instalador
