// Windows: times and sizes through the descriptor's handle; no permission
// bits; no whole-volume flush without administrator rights, so each file is
// flushed on its own (VOLCADO_DE_DISCO false).
#include "instalador/disco.h"

#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>

#include "comun/sistema.h"
#include "comun/windows/ancho.h"

namespace instalador {

namespace {

// 100-nanosecond ticks from 1601-01-01 (FILETIME) to 1970-01-01.
constexpr long long DE_1601_A_1970 = 116444736000000000LL;

HANDLE manija(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

long long fecha_de(int fd) {
  FILETIME escrito{};
  HANDLE h = manija(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (!::GetFileTime(h, nullptr, nullptr, &escrito)) {
    errno = comun::errno_de(::GetLastError());
    return -1;
  }
  long long t = (static_cast<long long>(escrito.dwHighDateTime) << 32) | escrito.dwLowDateTime;
  return (t - DE_1601_A_1970) * 100;
}

int fijar_fecha(int fd, long long mtime_ns) {
  HANDLE h = manija(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  // FILETIME counts whole ticks of 100 ns: the rest of a finer time is lost.
  unsigned long long t = static_cast<unsigned long long>(mtime_ns / 100 + DE_1601_A_1970);
  FILETIME escrito{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
  return ::SetFileTime(h, nullptr, nullptr, &escrito) ? 0 : comun::errno_de(::GetLastError());
}

std::int64_t tam_de(int fd) { return ::_filelengthi64(fd); }

int fijar_modo(int, unsigned) { return 0; }

const bool VOLCADO_DE_DISCO = false;

int volcar_disco(const std::string&, bool* abierta) {
  if (abierta) *abierta = true;
  return 0;
}

int publicar(const std::string& parcial, const std::string& nombre) {
  return comun::renombrar_sin_reemplazar(parcial, nombre);
}


std::tm hora_local(std::time_t t) {
  std::tm tm{};
  ::localtime_s(&tm, &t);
  return tm;
}

}  // namespace instalador
