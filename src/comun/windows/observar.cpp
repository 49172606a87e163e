// Windows: the facts decidir() needs. Whether the user may write in the
// executable's folder is tried, not read from attributes: access rights on
// Windows live in the folder's ACL, which _waccess does not look at.
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "comun/archivo.h"
#include "comun/casa.h"
#include "comun/windows/ancho.h"

namespace fs = std::filesystem;

namespace comun {

namespace {

bool se_puede_escribir(const std::string& carpeta) {
  std::string prueba = carpeta + "\\.cuadrix-escribible-" + std::to_string(::GetCurrentProcessId());
  HANDLE h = ::CreateFileW(ancho_ruta(prueba).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_EXISTS;  // a twin's test file
  ::CloseHandle(h);
  return true;
}

std::string documentos() {
  PWSTR w = nullptr;
  std::string r;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &w)) && w) r = estrecho(w);
  ::CoTaskMemFree(w);
  return r;
}

}  // namespace

Entorno observar(const std::string& exe) {
  std::error_code ec;
  Entorno e;
  e.windows = true;
  e.exe = exe;
  e.web_al_lado = fs::is_directory(ruta_fs(exe) / "web", ec);
  e.marca_instalado = fs::is_regular_file(ruta_fs(exe) / MARCA_INSTALADO, ec);
  e.exe_escribible = se_puede_escribir(exe);
  e.documentos = documentos();
  return e;
}

}  // namespace comun
