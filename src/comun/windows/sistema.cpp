// Windows: ReplaceFileW and MoveFileExW for the renames, the handle's file
// information for identities, a console control handler for the requests to
// end, and a winsock socket for the closed port. Every name reaches the system
// as a "\\?\" UTF-16 path.
//
// A workbook the spreadsheet program holds open (a sharing or lock violation,
// or access denied), like a fresh file an antivirus or a sync program is
// reading, refuses to be replaced: the renames try again for about a second
// before they answer EACCES.
#include "comun/sistema.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <process.h>
#include <windows.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "comun/windows/ancho.h"

namespace comun {

namespace {

std::atomic<bool> SIN_INTERCAMBIO{false};

// How long a file held by another program is waited for, and how often it is
// tried again meanwhile.
constexpr ULONGLONG ESPERA_MS = 1000;
constexpr DWORD PAUSA_MS = 50;

bool retenido(DWORD e) {
  return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED ||
         e == ERROR_UNABLE_TO_REMOVE_REPLACED || e == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Runs `intento` (a Win32 call: true when done) until it succeeds, fails for
// another cause, or the file has been held for ESPERA_MS. 0 or the errno.
template <class F>
int con_espera(F intento) {
  const ULONGLONG hasta = ::GetTickCount64() + ESPERA_MS;
  for (;;) {
    if (intento()) return 0;
    DWORD e = ::GetLastError();
    if (!retenido(e)) return errno_de(e);
    if (::GetTickCount64() >= hasta) return EACCES;
    ::Sleep(PAUSA_MS);
  }
}

bool existe(const std::wstring& w) { return ::GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES; }

// 100-nanosecond intervals since 1601 as seconds and nanoseconds since 1970.
void a_unix(LONGLONG t, std::int64_t& s, std::int64_t& ns) {
  constexpr LONGLONG DE_1601_A_1970 = 116444736000000000LL;
  LONGLONG d = t - DE_1601_A_1970;
  s = d / 10000000;
  LONGLONG resto = d % 10000000;
  if (resto < 0) resto += 10000000, --s;
  ns = resto * 100;
}

}  // namespace

Identidad identidad(const std::string& ruta) {
  Identidad r;
  // No access asked for: the attributes can be read even while the
  // spreadsheet program holds the file without sharing it.
  HANDLE h = ::CreateFileW(ancho_ruta(ruta).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return r;
  FILE_BASIC_INFO basica{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basica, sizeof basica) &&
      ::GetFileInformationByHandle(h, &info)) {
    r.existe = true;
    r.disp = info.dwVolumeSerialNumber;
    r.nodo = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // ReFS's file ids are 128 bits wide: FILE_ID_INFO has them whole.
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
      std::uint64_t bajo = 0, alto = 0;
      static_assert(sizeof id.FileId.Identifier == 16);
      for (int i = 7; i >= 0; --i) bajo = (bajo << 8) | id.FileId.Identifier[i];
      for (int i = 15; i >= 8; --i) alto = (alto << 8) | id.FileId.Identifier[i];
      r.disp = id.VolumeSerialNumber;
      r.nodo = bajo ^ alto;
    }
    r.tam = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    a_unix(basica.LastWriteTime.QuadPart, r.mod_s, r.mod_ns);
    a_unix(basica.ChangeTime.QuadPart, r.cambio_s, r.cambio_ns);
  }
  ::CloseHandle(h);
  return r;
}

bool mismo_archivo(const Identidad& a, const Identidad& b) {
  return a.existe == b.existe && a.disp == b.disp && a.nodo == b.nodo && a.tam == b.tam && a.mod_s == b.mod_s &&
         a.mod_ns == b.mod_ns;
}

// ReplaceFileW puts `a` in place of `b` while `b` keeps existing, and moves
// the file that was `b` to a backup name, which then becomes `a`. `b`, the
// workbook, is never missing; `a` (the caller's temporary file) is missing
// for the moment between the two steps.
int intercambiar(const std::string& a, const std::string& b) {
  if (SIN_INTERCAMBIO) return EINVAL;
  const std::wstring wa = ancho_ruta(a), wb = ancho_ruta(b);
  const std::wstring apartado = wa + L".cambio";
  if (!existe(wa) || !existe(wb)) return ENOENT;
  ::DeleteFileW(apartado.c_str());  // left by a run cut short between the steps
  int x = con_espera([&] {
    return ::ReplaceFileW(wb.c_str(), wa.c_str(), apartado.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
  });
  if (x != 0) {
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: `b` was moved to the backup name
    // and `a` could not take its place. `b` goes back where it was.
    if (!existe(wb) && existe(apartado)) ::MoveFileExW(apartado.c_str(), wb.c_str(), MOVEFILE_WRITE_THROUGH);
    return x;
  }
  return con_espera([&] {
    return ::MoveFileExW(apartado.c_str(), wa.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

int renombrar_sin_reemplazar(const std::string& a, const std::string& b) {
  if (SIN_INTERCAMBIO) return EINVAL;
  const std::wstring wa = ancho_ruta(a), wb = ancho_ruta(b);
  return con_espera([&] { return ::MoveFileExW(wa.c_str(), wb.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
}

int renombrar(const std::string& a, const std::string& b) {
  const std::wstring wa = ancho_ruta(a), wb = ancho_ruta(b);
  return con_espera([&] {
    return ::MoveFileExW(wa.c_str(), wb.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

bool sin_soporte(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Nothing to do: NTFS journals a folder's entries itself, and the renames
// above are made with MOVEFILE_WRITE_THROUGH.
void sincronizar_carpeta(const std::string&) {}

int copiar_a_nuevo(const std::string& origen, const std::string& destino, std::string* paso) {
  auto fallo = [&](const char* p, int e) {
    if (paso) *paso = p;
    return e;
  };
  HANDLE de = ::CreateFileW(ancho_ruta(origen).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (de == INVALID_HANDLE_VALUE) return fallo("leer", errno_de(::GetLastError()));
  const std::wstring wd = ancho_ruta(destino);
  HANDLE a = ::CreateFileW(wd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (a == INVALID_HANDLE_VALUE) {
    int e = errno_de(::GetLastError());
    ::CloseHandle(de);
    return fallo("crear", e);
  }
  static thread_local char buf[1 << 16];
  int err = 0;
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(de, buf, sizeof buf, &n, nullptr)) {
      err = errno_de(::GetLastError());
      break;
    }
    if (n == 0) break;
    DWORD w = 0;
    if (!::WriteFile(a, buf, n, &w, nullptr) || w != n) {
      err = errno_de(::GetLastError());
      if (err == 0) err = EIO;
      break;
    }
  }
  if (!err && !::FlushFileBuffers(a)) err = errno_de(::GetLastError());
  ::CloseHandle(a);
  ::CloseHandle(de);
  if (err) {
    ::DeleteFileW(wd.c_str());
    return fallo("escribir", err);
  }
  return 0;
}

int copiar_horas(const std::string& origen, const std::string& destino) {
  const DWORD compartir = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE de = ::CreateFileW(ancho_ruta(origen).c_str(), FILE_READ_ATTRIBUTES, compartir, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (de == INVALID_HANDLE_VALUE) return errno_de(::GetLastError());
  FILETIME acceso{}, escritura{};
  bool ok = ::GetFileTime(de, nullptr, &acceso, &escritura);
  int err = ok ? 0 : errno_de(::GetLastError());
  ::CloseHandle(de);
  if (err) return err;
  HANDLE a = ::CreateFileW(ancho_ruta(destino).c_str(), FILE_WRITE_ATTRIBUTES, compartir, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (a == INVALID_HANDLE_VALUE) return errno_de(::GetLastError());
  if (!::SetFileTime(a, nullptr, &acceso, &escritura)) err = errno_de(::GetLastError());
  ::CloseHandle(a);
  return err;
}

int enlazar_nuevo(const std::string& a, const std::string& b) {
  const std::wstring wa = ancho_ruta(a), wb = ancho_ruta(b);
  if (::CreateHardLinkW(wb.c_str(), wa.c_str(), nullptr)) return 0;
  DWORD e = ::GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return EEXIST;
  // FAT and exFAT have no links: a rename that never replaces does the same.
  if (e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED)
    return con_espera([&] { return ::MoveFileExW(wa.c_str(), wb.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
  return errno_de(e);
}

namespace {

std::function<void(int)>* AL_FIN = nullptr;
std::atomic<bool> PEDIDO{false};

// Runs on a thread the system starts for each console event. Ctrl+C and
// Ctrl+Break are answered at once; after a close, logoff or shutdown event
// the system ends the process as soon as the handler returns, so the handler
// waits there for the program's own end (the system's grace period bounds it).
BOOL WINAPI al_evento(DWORD evento) {
  int senal = 0;
  switch (evento) {
    case CTRL_C_EVENT: senal = SIGINT; break;
    case CTRL_BREAK_EVENT: senal = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: senal = SIGTERM; break;
    default: return FALSE;
  }
  if (!PEDIDO.exchange(true)) std::thread(*AL_FIN, senal).detach();
  if (senal == SIGTERM) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void al_pedir_fin(std::function<void(int)> f) {
  if (AL_FIN) return;
  AL_FIN = new std::function<void(int)>(std::move(f));  // lives for the whole run
  ::SetConsoleCtrlHandler(al_evento, TRUE);
}

void _sin_intercambio(bool si) { SIN_INTERCAMBIO = si; }

long numero_de_proceso() { return static_cast<long>(::_getpid()); }

int puerto_cerrado() {
  static const int puerto = [] {
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return 0;
    // Exclusive, so that no other program binds the same port beside ours.
    BOOL si = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&si), sizeof si);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int n = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      ::closesocket(s);
      return 0;
    }
    return static_cast<int>(ntohs(a.sin_port));  // the socket stays open for the whole run
  }();
  return puerto;
}

}  // namespace comun
