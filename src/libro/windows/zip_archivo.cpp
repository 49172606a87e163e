// Windows: libzip reads the file through its UTF-16 source. The file is
// opened once beforehand, as libzip will open it, so that a failure of the
// system comes back as its errno (libzip keeps only a Win32 code).
#include "libro/zip_archivo.h"

#include <windows.h>

#include <cerrno>

#include "comun/windows/ancho.h"

namespace libro {

zip_t* abrir_zip(const std::string& ruta, int banderas, int& error, int& sistema) {
  error = 0;
  sistema = 0;
  const std::wstring w = comun::ancho_ruta(ruta);
  HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    sistema = comun::errno_de(::GetLastError());
    error = sistema == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
    return nullptr;
  }
  ::CloseHandle(h);
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* fuente = zip_source_win32w_create(w.c_str(), 0, -1, &ze);
  zip_t* z = fuente ? zip_open_from_source(fuente, banderas, &ze) : nullptr;
  if (!z) {
    error = zip_error_code_zip(&ze);
    if (zip_error_system_type(&ze) == ZIP_ET_SYS) sistema = zip_error_code_system(&ze);
    if (fuente) zip_source_free(fuente);
  }
  zip_error_fini(&ze);
  return z;
}

}  // namespace libro
