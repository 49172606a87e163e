// File writing for the installer: files written whole or as a stream, copies
// that keep the modification time, and new files in the shared temporary
// folder that never write through a link planted under their name.
//
//   Salida                             a file open for writing (closed on destruction)
//   copiar_con_fecha(origen, destino)  copy with the source's modification time
//   poner_en_su_sitio(origen, destino) a copy written beside `destino` and renamed over it
//   mismos_bytes(a, b)                 whether two files hold the same bytes
//   escribir_nuevo(ruta, bytes)        a fresh file at `ruta`, replacing what was there
//   sincronizar_disco(carpeta)         one flush of the whole file system, for many
//                                      files written without their own
//
// Files are flushed to disk before they are closed.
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
  // Sets the modification time (nanoseconds since the epoch) and, when `modo`
  // is given, the file mode; flushes the file to disk (unless `sincronizar`
  // is false: the caller flushes the whole disk later) and closes it.
  void cerrar(long long mtime_ns = -1, int modo = -1, bool sincronizar = true);

  std::string ruta;
  int fd = -1;
};

// Copies `origen` to `destino` with its modification time. With `nuevo`, the
// copy is created afresh as in Salida.
void copiar_con_fecha(const std::string& origen, const std::string& destino, bool nuevo);

// Copies `origen` (its bytes and modification time) to `destino` without ever
// rewriting `destino` in place: the copy is written to `destino` + ".cx-parcial",
// flushed, given `modo` and renamed over `destino`. When anything fails the
// partial file is removed and `destino` stays as it was.
void poner_en_su_sitio(const std::string& origen, const std::string& destino, unsigned modo);

// True when both files can be read and hold the same bytes.
bool mismos_bytes(const std::string& a, const std::string& b);

// Flushes a folder's entries (a rename, a new or removed file) to disk; errors ignored.
void sincronizar_carpeta(const std::string& carpeta);

// Flushes everything written to the file system that holds `carpeta` (files
// closed without their own flush, and the folders' entries). Throws
// std::runtime_error when the system reports a failed write.
void sincronizar_disco(const std::string& carpeta);

// Writes `bytes` to a fresh file at `ruta` (as Salida with `nuevo`).
void escribir_nuevo(const std::string& ruta, const std::string& bytes);

}  // namespace instalador
