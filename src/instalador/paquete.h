// A template package opened read-only with libzip.
//
//   abrir_paquete(ruta)          the package with its entry names, or nothing
//   leer_entrada(p, i, ...)      one entry's bytes in memory (for manifests)
//   es_archivo_comun(p, i)       false for links and other special entries
//   extraer_entrada(p, i, ruta)  one entry copied to a file as a stream
//
// Entry names are decoded strictly: UTF-8 when the entry is flagged so, code
// page 437 otherwise.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace instalador {

struct Paquete {
  zip* z = nullptr;
  std::vector<std::string> nombres;  // in the order of the central directory
  ~Paquete();
};

// Opens the zip archive at `ruta`. Returns nothing when it cannot be opened as
// one; an empty file is no archive either. Throws std::runtime_error when an
// entry's name cannot be read.
std::unique_ptr<Paquete> abrir_paquete(const std::string& ruta);

// The most leer_entrada() keeps in memory: far above any real manifest.
inline constexpr size_t ENTRADA_EN_MEMORIA_MAXIMA = size_t(16) << 20;

// Reads entry `i` whole. On failure returns false with the zip reader's message,
// or with a size message when it holds more than ENTRADA_EN_MEMORIA_MAXIMA.
bool leer_entrada(const Paquete& p, size_t i, std::string& bytes, std::string& error);

// True unless the entry is marked as a symbolic link, a device, a pipe, a
// socket or a folder in its Unix attributes.
bool es_archivo_comun(const Paquete& p, size_t i);

// Copies entry `i` into the file `ruta` (created or truncated) through a small
// buffer. Throws std::runtime_error when the entry is damaged or encrypted or
// the file cannot be written.
void extraer_entrada(const Paquete& p, size_t i, const std::string& ruta);

}  // namespace instalador
