/*
 * Bridges the program's UTF-8 strings and errno values to Win32. Text goes through the UTF-16
 * converters, and copying unit by unit works because wchar_t is 16 bits wide on Windows. Paths are
 * first resolved against the process's current folder, so a relative one depends on it at the
 * moment of the call.
 */
#include "comun/windows/ancho.h"

#include <windows.h>

#include <cerrno>

#include "comun/rutas.h"
#include "comun/utf16.h"

namespace comun {

std::wstring ancho(const std::string& utf8) {
  std::u16string u = a_utf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string estrecho(const std::wstring& utf16) {
  return de_utf16(std::u16string(utf16.begin(), utf16.end()));
}

std::wstring ancho_ruta(const std::string& ruta) {
  if (ruta.empty()) return std::wstring();
  wchar_t buf[MAX_PATH * 4];
  DWORD n = ::GetCurrentDirectoryW(sizeof buf / sizeof buf[0], buf);
  // When the buffer is too small, n is the size needed and buf holds no path, hence the upper
  // bound.
  std::string actual = n > 0 && n < sizeof buf / sizeof buf[0] ? estrecho(std::wstring(buf, n)) : "C:\\";
  std::string r = ruta_win32(ruta, actual);
  return ancho(r.empty() ? ruta : r);
}

int errno_de(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return EINVAL;
    // Error 0 lands here too, so a failure that set no error still gives a nonzero errno.
    default:
      return EIO;
  }
}

}  // namespace comun
