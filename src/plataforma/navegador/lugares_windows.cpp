/*
 * Collects from the registry, the known folders and the environment the places where Edge and
 * Chrome may be installed. A lookup that fails gives "", which candidatos_windows leaves out, so
 * nothing here reports an error or checks that a browser exists.
 */
#include "plataforma/navegador/lugares_windows.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "comun/windows/ancho.h"

namespace navegador {

namespace {

// The default value of App Paths\<programa> under `raiz`, "" when missing.
std::string ruta_de_aplicacion(HKEY raiz, const wchar_t* programa) {
  std::wstring clave = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + programa;
  wchar_t valor[2048];
  // In bytes, not characters, as RegGetValueW expects. A value that does not fit makes the call
  // fail and counts as missing.
  DWORD tam = sizeof valor;
  // RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ: an expandable value comes expanded.
  if (RegGetValueW(raiz, clave.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, valor, &tam) !=
      ERROR_SUCCESS)
    return "";
  return comun::estrecho(valor);
}

std::string variable(const wchar_t* nombre) {
  const wchar_t* v = _wgetenv(nombre);
  return v ? comun::estrecho(v) : std::string();
}

}  // namespace

std::string datos_locales() {
  PWSTR ruta = nullptr;
  std::string r;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &ruta)) && ruta) r = comun::estrecho(ruta);
  // The shell allocates this string and the caller must free it, whatever the call returned.
  if (ruta) CoTaskMemFree(ruta);
  return r.empty() ? variable(L"LOCALAPPDATA") : r;
}

LugaresWindows lugares_windows() {
  LugaresWindows l;
  // App Paths values are kept as read; candidatos_windows strips their quotes.
  l.edge_usuario = ruta_de_aplicacion(HKEY_CURRENT_USER, L"msedge.exe");
  l.edge_equipo = ruta_de_aplicacion(HKEY_LOCAL_MACHINE, L"msedge.exe");
  l.chrome_usuario = ruta_de_aplicacion(HKEY_CURRENT_USER, L"chrome.exe");
  l.chrome_equipo = ruta_de_aplicacion(HKEY_LOCAL_MACHINE, L"chrome.exe");
  l.programas = variable(L"ProgramFiles");
  l.programas_x86 = variable(L"ProgramFiles(x86)");
  l.datos_locales = datos_locales();
  return l;
}

}  // namespace navegador
