// Windows: every name becomes a "\\?\" UTF-16 path before it reaches the C
// library's wide calls, which never read the ANSI code page.
#include "comun/archivo.h"

#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "comun/windows/ancho.h"

namespace comun {

// Going through char8_t makes the path constructor read the bytes as UTF-8; plain char would be
// taken in the ANSI code page.
std::filesystem::path ruta_fs(std::string_view utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string texto_ruta(const std::filesystem::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

int abrir(const std::string& ruta, int banderas, int modo) {
  // Binary mode keeps line ends and Ctrl+Z untouched, and child processes do not inherit the
  // descriptor. The mask keeps only the owner's read and write bits: 0644 becomes 0600.
  return ::_wopen(ancho_ruta(ruta).c_str(), banderas | _O_BINARY | _O_NOINHERIT, modo & (_S_IREAD | _S_IWRITE));
}

int sincronizar(int fd) { return ::_commit(fd); }

int quitar(const std::string& ruta) {
  if (::DeleteFileW(ancho_ruta(ruta).c_str())) return 0;
  errno = errno_de(::GetLastError());
  return -1;
}

Estado estado(const std::string& ruta, bool seguir_enlaces) {
  Estado e;
  std::wstring w = ancho_ruta(ruta);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  // Any failure, not just a missing file, is reported as a default Estado.
  if (!::GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &d)) return e;
  e.existe = true;
  e.enlace = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (e.enlace && seguir_enlaces) {
    // The attributes of what the link leads to: open it, following it.
    HANDLE h = ::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link whose target cannot be opened counts as absent when links are followed, though it
    // exists when they are not.
    if (h == INVALID_HANDLE_VALUE) return Estado{};
    BY_HANDLE_FILE_INFORMATION i{};
    bool ok = ::GetFileInformationByHandle(h, &i);
    ::CloseHandle(h);
    if (!ok) return Estado{};
    d.dwFileAttributes = i.dwFileAttributes;
    d.nFileSizeHigh = i.nFileSizeHigh;
    d.nFileSizeLow = i.nFileSizeLow;
    // Cleared so that the target, whose attributes and size are now in d, is classified below like
    // an ordinary file or folder.
    e.enlace = false;
  }
  // An unfollowed link is neither folder nor file, and its size stays at the default.
  if (e.enlace) return e;
  e.carpeta = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  e.archivo = !e.carpeta && (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  e.tam = (static_cast<std::int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  return e;
}

// Looks at the read-only attribute alone, not at the ACL; a path whose attributes cannot be read
// gives false.
bool escribible(const std::string& ruta) {
  DWORD a = ::GetFileAttributesW(ancho_ruta(ruta).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) == 0;
}

}  // namespace comun
