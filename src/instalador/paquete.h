// A template package opened read-only with libzip.
//
//   abrir_paquete(ruta)          the package with its entry names, or nothing
//   leer_entrada(p, i, ...)      one entry's bytes in memory (for manifests)
//   es_archivo_comun(p, i)       false for links and other special entries
//   medida(p, i)                 an entry's sizes as the archive declares them
//   fallo_de_medida(p, i)        why an entry is refused for its compression ratio
//   extraer_entrada(p, i, ruta)  one entry copied to a file as a stream, never
//                                past its declared size
//
// Entry names are decoded strictly: UTF-8 when the entry is flagged so, code
// page 437 otherwise.
//
// The bounds below keep a hostile package (a "zip bomb") from filling the disk
// or the memory: the installer refuses a package past them before extracting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace instalador {

// The most entries a package may hold; far above any real template.
inline constexpr size_t ENTRADAS_MAXIMAS = 50000;
// The most bytes an install may write, all entries together.
inline constexpr std::uint64_t TAMANO_MAXIMO = std::uint64_t(1) << 30;
// An entry of at least PROPORCION_DESDE bytes that inflates to more than
// PROPORCION_MAXIMA times its compressed size is refused. Real files stay far
// below (a spreadsheet program's own workbooks reach about 120:1); deflate
// cannot pass about 1030:1, which is what a bomb made of zeros reaches.
inline constexpr std::uint64_t PROPORCION_MAXIMA = 1000;
inline constexpr std::uint64_t PROPORCION_DESDE = std::uint64_t(1) << 20;

struct Paquete {
  zip* z = nullptr;
  size_t total = 0;                  // entries in the central directory
  std::vector<std::string> nombres;  // in the order of the central directory; empty
                                     // when `total` passes ENTRADAS_MAXIMAS
  ~Paquete();
};

// Opens the zip archive at `ruta`. Returns nothing when it cannot be opened as
// one; an empty file is no archive either. The names are read only when the
// archive holds at most ENTRADAS_MAXIMAS entries. Throws std::runtime_error
// when an entry's name cannot be read.
std::unique_ptr<Paquete> abrir_paquete(const std::string& ruta);

// The most leer_entrada() keeps in memory: far above any real manifest.
inline constexpr size_t ENTRADA_EN_MEMORIA_MAXIMA = size_t(16) << 20;

// Reads entry `i` whole. On failure returns false with the zip reader's message,
// or with a size message when it holds more than ENTRADA_EN_MEMORIA_MAXIMA.
bool leer_entrada(const Paquete& p, size_t i, std::string& bytes, std::string& error);

// True unless the entry is marked as a symbolic link, a device, a pipe, a
// socket or a folder in its Unix attributes.
bool es_archivo_comun(const Paquete& p, size_t i);

// An entry's sizes as the archive's central directory declares them.
struct Medida {
  std::uint64_t tam = 0;         // inflated
  std::uint64_t comprimido = 0;  // as stored
};
// Throws std::runtime_error when the archive does not give them.
Medida medida(const Paquete& p, size_t i);

// A size for the user: "4,0 GiB", "12 MiB", "3 KiB".
std::string tamano_legible(std::uint64_t bytes);

// "" for an entry within the compression-ratio bound; otherwise the Spanish
// sentence that refuses the package because of it.
std::string fallo_de_medida(const Paquete& p, size_t i);

// Copies entry `i` into the file `ruta` through a small buffer: written to
// `ruta` + ".cx-parcial" and renamed over `ruta`, flushed to disk first when
// `sincronizar` (otherwise the caller flushes the whole disk later). Throws
// std::runtime_error when the entry is damaged or encrypted, when it yields
// more bytes than it declares, or when the file cannot be written.
void extraer_entrada(const Paquete& p, size_t i, const std::string& ruta, bool sincronizar = true);

}  // namespace instalador
