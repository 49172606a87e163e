// Windows: the executable's and the temporary folder, asked of the system in
// UTF-16 and given back as UTF-8.
#include <windows.h>

#include <string>

#include "comun/rutas.h"
#include "comun/windows/ancho.h"

namespace comun {

namespace {
// A folder the system named, without the "\\?\" prefix and without a trailing
// separator (but "C:\" keeps its own).
std::string carpeta_de(std::wstring w) {
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) w = L"\\\\" + w.substr(8);
  else if (w.rfind(L"\\\\?\\", 0) == 0) w = w.substr(4);
  while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  return estrecho(w);
}
}  // namespace

std::string carpeta_ejecutable() {
  std::wstring w(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, w.data(), static_cast<DWORD>(w.size()));
    if (n == 0) return ".";
    if (n < w.size()) {
      w.resize(n);
      break;
    }
    w.resize(w.size() * 2);  // cut short: a longer buffer
  }
  size_t barra = w.find_last_of(L"\\/");
  return carpeta_de(barra == std::wstring::npos ? L"." : w.substr(0, barra + 1));
}

std::string carpeta_temporal() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  return carpeta_de(std::wstring(buf, n));
}

}  // namespace comun
