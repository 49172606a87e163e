// One program per home folder on Windows: LockFileEx on "<home>\.cuadrix-en-uso"
// (the system lets it go when the process ends, killed or not), and the
// hand-over from a second window through a named pipe named from the folder.
#include "app/instancia.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/instancia_comun.h"
#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/rutas.h"
#include "comun/windows/ancho.h"

namespace app {

namespace {

const char* const VENTANA = "ventana";
const char* const SIN_VENTANA = "puente";
const char* const PEDIDO = "al-frente\n";

// Windows' locks are mandatory: a locked byte cannot be read by anyone else.
// The lock is therefore taken on one byte far past the text that tells how
// the holder runs, which a later start reads.
const DWORD BYTE_DEL_CERROJO = 0x40000000;

HANDLE CERROJO = INVALID_HANDLE_VALUE;  // held open for the whole run

// Closes a handle when it goes out of scope.
struct Mango {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Mango() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};

// Reads up to `n` bytes from the overlapped handle `h`, waiting at most
// `espera_ms`: how many were read, or 0.
DWORD leer_con_espera(HANDLE h, char* buf, DWORD n, DWORD espera_ms) {
  Mango ev{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (!ev.h) return 0;
  OVERLAPPED ov{};
  ov.hEvent = ev.h;
  DWORD leidos = 0;
  if (ReadFile(h, buf, n, &leidos, &ov)) return leidos;
  if (GetLastError() != ERROR_IO_PENDING) return 0;
  if (WaitForSingleObject(ev.h, espera_ms) != WAIT_OBJECT_0) {
    CancelIo(h);
    GetOverlappedResult(h, &ov, &leidos, TRUE);
    return 0;
  }
  return GetOverlappedResult(h, &ov, &leidos, FALSE) ? leidos : 0;
}

// Writes `t` whole to the overlapped handle `h`. True when done.
bool escribir_todo(HANDLE h, const char* t) {
  Mango ev{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (!ev.h) return false;
  OVERLAPPED ov{};
  ov.hEvent = ev.h;
  DWORD n = static_cast<DWORD>(std::strlen(t)), escritos = 0;
  if (!WriteFile(h, t, n, &escritos, &ov)) {
    if (GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(ev.h, 5000) != WAIT_OBJECT_0) {
      CancelIo(h);
      GetOverlappedResult(h, &ov, &escritos, TRUE);
      return false;
    }
    if (!GetOverlappedResult(h, &ov, &escritos, FALSE)) return false;
  }
  return escritos == n;
}

// One end of the channel for the window's side, waiting for a caller.
// `primera`: the first one, which no other process may have made before.
HANDLE crear_extremo(const std::wstring& nombre, bool primera) {
  DWORD acceso = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (primera ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return CreateNamedPipeW(nombre.c_str(), acceso, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                                      PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 64, 64, 0, nullptr);
}

// Waits for a caller on `extremo`. True once one is connected.
bool esperar_llamada(HANDLE extremo) {
  Mango ev{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (!ev.h) return false;
  OVERLAPPED ov{};
  ov.hEvent = ev.h;
  if (ConnectNamedPipe(extremo, &ov)) return true;
  DWORD e = GetLastError();
  if (e == ERROR_PIPE_CONNECTED) return true;
  if (e != ERROR_IO_PENDING) return false;
  DWORD nada = 0;
  return GetOverlappedResult(extremo, &ov, &nada, TRUE) != 0;
}

// The window's end of the channel: each caller that asks brings the window to
// the front and is answered "ok". The pipe's default security lets only this
// user (and the system's administrators) write to it, and remote callers are
// refused.
void escuchar(const std::string& base, std::function<void()> al_frente) {
  std::wstring nombre = comun::ancho(nombre_del_canal(base));
  HANDLE primero = crear_extremo(nombre, true);
  if (primero == INVALID_HANDLE_VALUE) {
    const int err = comun::errno_de(GetLastError());
    std::fprintf(stderr, "%s\n", comun::explicar("No pude abrir el canal para una segunda ventana", err).c_str());
    return;
  }
  std::thread([primero, nombre, al_frente] {
    HANDLE extremo = primero;
    for (;;) {
      if (esperar_llamada(extremo)) {
        char buf[32] = {};
        if (leer_con_espera(extremo, buf, sizeof buf - 1, 2000) > 0 && std::strcmp(buf, PEDIDO) == 0) {
          if (al_frente) al_frente();
          escribir_todo(extremo, "ok\n");
          FlushFileBuffers(extremo);
        }
        DisconnectNamedPipe(extremo);
        continue;  // the same end serves the next caller
      }
      // A broken end: make another one.
      CloseHandle(extremo);
      extremo = crear_extremo(nombre, false);
      if (extremo == INVALID_HANDLE_VALUE) return;
    }
  }).detach();
}

// Asks the window that holds the folder to come to the front. True once it said so.
bool pedir_al_frente(const std::string& base) {
  std::wstring nombre = comun::ancho(nombre_del_canal(base));
  Mango c;
  for (int intento = 0; intento < 2; ++intento) {
    c.h = CreateFileW(nombre.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (c.h != INVALID_HANDLE_VALUE) break;
    if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(nombre.c_str(), 2000)) return false;
  }
  if (c.h == INVALID_HANDLE_VALUE || !escribir_todo(c.h, PEDIDO)) return false;
  char buf[8] = {};
  return leer_con_espera(c.h, buf, sizeof buf - 1, 5000) > 0 && std::strncmp(buf, "ok", 2) == 0;
}

// How the holder runs, as it wrote it at the file's start.
std::string quien(HANDLE h) {
  char buf[32] = {};
  OVERLAPPED ov{};
  DWORD n = 0;
  if (!ReadFile(h, buf, sizeof buf - 1, &n, &ov)) n = 0;
  std::string r(buf, n);
  while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

// Puts `t` as the file's whole content.
void escribir_modo(HANDLE h, const std::string& t) {
  LARGE_INTEGER cero{};
  if (!SetFilePointerEx(h, cero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return;
  DWORD n = 0;
  WriteFile(h, t.data(), static_cast<DWORD>(t.size()), &n, nullptr);
}

}  // namespace

std::string nombre_del_canal(const std::string& base) {
  std::string ruta = carpeta_canonica(base);
  // Windows' names are the same folder whatever their case and separators.
  ruta = comun::forma_comparable(ruta, "");
  // FNV-1a: the same folder gives the same name in every build. The user's
  // name is mixed in, since a pipe's name is seen by the whole machine.
  wchar_t usuario[258] = L"";
  DWORD largo = 258;
  if (GetUserNameW(usuario, &largo)) ruta += "|" + comun::estrecho(usuario);
  const std::uint64_t h = huella_de_carpeta(ruta);
  char n[64];
  std::snprintf(n, sizeof n, "\\\\.\\pipe\\cuadrix-%016llx", static_cast<unsigned long long>(h));
  return n;
}

int tomar_carpeta(const std::string& base, bool ventana, std::function<void()> al_frente) {
  std::string ruta = comun::unir(base, ".cuadrix-en-uso");
  HANDLE h = CreateFileW(comun::ancho_ruta(ruta).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder that holds no file cannot hold a workbook either: the program
    // runs and says so when it saves.
    const int err = comun::errno_de(GetLastError());
    std::fprintf(stderr, "%s\n", comun::explicar("No pude marcar la carpeta " + base + " como en uso", err).c_str());
    return -1;
  }
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    OVERLAPPED ov{};
    ov.Offset = BYTE_DEL_CERROJO;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
      escribir_modo(h, std::string(ventana ? VENTANA : SIN_VENTANA) + "\n");
      CERROJO = h;
      if (ventana) escuchar(base, std::move(al_frente));
      return -1;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) {
      const int err = comun::errno_de(e);
      std::fprintf(stderr, "%s\n", comun::explicar("No pude marcar la carpeta " + base + " como en uso", err).c_str());
      CloseHandle(h);
      return -1;
    }
    // Held. A window hands over to a window; anything else is refused. The
    // holder writes how it runs just after it takes the lock, and a window
    // opens its channel just after that: both are waited for a moment.
    std::string otro = quien(h);
    if (!ventana || otro == SIN_VENTANA) {
      CloseHandle(h);
      return rechazar_segundo(base);
    }
    if (otro == VENTANA && pedir_al_frente(base)) {
      CloseHandle(h);
      return 0;
    }
    if (std::chrono::steady_clock::now() >= limite) {
      CloseHandle(h);
      return rechazar_segundo(base);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace app
