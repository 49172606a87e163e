// Windows' mode for apps: the current user's AppsUseLightTheme value.
#include <windows.h>

#include <cstdint>

#include "plataforma/plataforma.h"

namespace plataforma {

bool windows_en_claro() {
  HKEY clave = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    KEY_QUERY_VALUE, &clave) != ERROR_SUCCESS)
    return false;
  std::uint64_t valor = 0;  // room for a DWORD or a QWORD
  DWORD tipo = 0, tam = sizeof valor;
  LONG r = RegQueryValueExW(clave, L"AppsUseLightTheme", nullptr, &tipo, reinterpret_cast<BYTE*>(&valor), &tam);
  RegCloseKey(clave);
  // Windows writes a DWORD; a number of another width counts by its value,
  // and any other kind of data is no answer (not light).
  return r == ERROR_SUCCESS && (tipo == REG_DWORD || tipo == REG_QWORD) && valor != 0;
}

}  // namespace plataforma
