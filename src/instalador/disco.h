// The installer's few file calls that differ from one system to another,
// over descriptors from comun::abrir and UTF-8 names.
//
//   fecha_de(fd) / fijar_fecha(fd, ns)   an open file's modification time
//   tam_de(fd)                           an open file's size
//   fijar_modo(fd, modo)                 its permission bits (nothing on Windows)
//   VOLCADO_DE_DISCO / volcar_disco(c)   one flush of a whole file system
//   publicar(parcial, nombre)            a whole file under a name nothing holds
//   hora_local(t)                        the local calendar time of `t`
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace instalador {

// The modification time of the open file `fd` in nanoseconds since the epoch,
// or -1 with errno set.
long long fecha_de(int fd);

// Sets the modification time of `fd` (open for writing), leaving its access
// time: 0, or the errno.
int fijar_fecha(int fd, long long mtime_ns);

// The size of the open file `fd`, or -1 with errno set.
std::int64_t tam_de(int fd);

// Gives `fd` the permission bits `modo`: 0, or the errno. Windows keeps no such
// bits; there it does nothing.
int fijar_modo(int fd, unsigned modo);

// Whether volcar_disco flushes a whole file system. Where it cannot (Windows
// lets only an administrator flush a volume), each file is flushed on its own
// before it is closed.
extern const bool VOLCADO_DE_DISCO;

// Flushes everything written to the file system that holds `carpeta`: 0, or
// the errno (where there is no such flush, 0 at once). `abierta` tells
// whether the folder could be opened at all.
int volcar_disco(const std::string& carpeta, bool* abierta = nullptr);

// Gives the whole file `parcial` the name `nombre` unless something holds that
// name already: 0, EEXIST, or another errno. On POSIX a second name is linked
// (`parcial` stays, for the caller to remove); on Windows `parcial` is renamed.
int publicar(const std::string& parcial, const std::string& nombre);

// The local calendar time of `t`.
std::tm hora_local(std::time_t t);

}  // namespace instalador
