// Windows: letter case through LCMapStringEx with the invariant locale, so
// that the result never depends on the user's language settings. Unlike GLib
// it maps one UTF-16 unit to one ("ß" stays "ß" in upper case).
#include <windows.h>

#include "comun/texto.h"
#include "comun/windows/ancho.h"

namespace comun {

namespace {
std::string con_caja(const std::string& s, DWORD caja) {
  if (s.empty()) return s;
  std::wstring w = ancho(s);
  int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, caja, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                          nullptr, 0);
  if (n <= 0) return s;
  std::wstring r(static_cast<size_t>(n), L'\0');
  n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, caja, w.c_str(), static_cast<int>(w.size()), r.data(), n, nullptr,
                      nullptr, 0);
  if (n <= 0) return s;
  r.resize(static_cast<size_t>(n));
  return estrecho(r);
}
}  // namespace

std::string minusculas(const std::string& s) { return con_caja(s, LCMAP_LOWERCASE); }

std::string mayusculas(const std::string& s) { return con_caja(s, LCMAP_UPPERCASE); }

}  // namespace comun
