// Files by name, the same on every system. Names are UTF-8 text everywhere in
// the program; on Windows they reach the system as UTF-16 "\\?\" absolute
// paths (ruta_win32 in rutas.h), so that accents, ñ, emoji and long paths work
// whatever the code page.
//
//   ruta_fs(t) / texto_ruta(p)   a std::filesystem path from UTF-8 text and back
//   abrir(ruta, banderas, modo)  open(2): binary, never inherited by children
//   sincronizar(fd)              flushes a file's data to disk
//   quitar(ruta)                 removes a file (not a folder)
//   estado(ruta, seguir)         what is at a name: file, folder, link, size
//   escribible(ruta)             whether the user may write the file at a name
//
// On Windows O_CLOEXEC, O_NOFOLLOW and O_DIRECTORY are accepted and mean
// nothing (handles are never inherited; a link is never created by a plain
// open; folders are not opened as files).
#pragma once
#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#else
#include <unistd.h>
#endif

namespace comun {

// The std::filesystem path of UTF-8 text. std::filesystem reads a plain
// std::string in the ANSI code page on Windows, which mangles "año"; every
// path made from the program's text goes through here.
std::filesystem::path ruta_fs(std::string_view utf8);

// The UTF-8 text of a path (std::filesystem's string() gives the ANSI code
// page on Windows).
std::string texto_ruta(const std::filesystem::path& p);

// open(2) on a UTF-8 name: a descriptor, or -1 with errno set. Always binary
// (no "\n" to "\r\n" on Windows) and never inherited by a started program.
int abrir(const std::string& ruta, int banderas, int modo = 0666);

// Flushes the data of the open file `fd` to disk: 0, or -1 with errno set.
int sincronizar(int fd);

// Removes the file named `ruta`: 0, or -1 with errno set (ENOENT when none).
int quitar(const std::string& ruta);

struct Estado {
  bool existe = false;
  bool archivo = false;  // a regular file
  bool carpeta = false;
  bool enlace = false;   // a symbolic link (or, on Windows, any reparse point)
  std::int64_t tam = 0;
  unsigned permisos = 0; // the mode's permission bits (07777); 0 on Windows
};

// What is named `ruta`: with `seguir_enlaces` the file a link leads to (as
// stat(2)), without it the link itself (as lstat(2)).
Estado estado(const std::string& ruta, bool seguir_enlaces = true);

// Whether the existing file `ruta` may be written by this user: access(2)'s
// W_OK on Linux; on Windows, that it is not marked read-only.
bool escribible(const std::string& ruta);

}  // namespace comun
