// Windows: the same retries as reintento.cpp, found by looking twice a second
// instead of by inotify. A workbook counts as released once it can be opened
// for writing (the spreadsheet program holds it without write sharing while
// open) and LibreOffice's lock file beside it is gone; the retry runs at the
// moment a held workbook is released, and every INTERVALO_REINTENTO_MS anyway.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "comun/archivo.h"
#include "comun/windows/ancho.h"
#include "registro/reintento.h"
#include "registro/reintento_turno.h"

namespace registro {

namespace {

constexpr auto MIRADA = std::chrono::milliseconds(500);

std::thread HILO;
std::atomic<bool> FIN{false};
std::mutex M_FIN;
std::condition_variable CV_FIN;

// Whether another program holds the workbook: it cannot be opened for
// writing, or a lock file stands beside it. A missing workbook is free.
bool retenido(const Espera& e) {
  const std::string candado = comun::texto_ruta(comun::ruta_fs(e.carpeta) / comun::ruta_fs(e.cerrojo));
  if (comun::estado(candado, false).existe) return true;
  HANDLE h = ::CreateFileW(comun::ancho_ruta(e.libro).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return false;
  }
  DWORD x = ::GetLastError();
  return x == ERROR_SHARING_VIOLATION || x == ERROR_LOCK_VIOLATION || x == ERROR_ACCESS_DENIED;
}

void ciclo(AvisoGuardado aviso) {
  Turnos turnos;
  std::map<std::string, bool> tomado;  // held at the last look
  while (!FIN) {
    auto espera = esperando();
    std::set<std::string> ya = vencidos(turnos, espera);
    for (auto& [pid, e] : espera) {
      bool ahora_tomado = retenido(e);
      if (tomado[pid] && !ahora_tomado) ya.insert(pid);
      tomado[pid] = ahora_tomado;
    }
    for (auto it = tomado.begin(); it != tomado.end();) it = espera.count(it->first) ? std::next(it) : tomado.erase(it);
    reintentar(ya, turnos, FIN, aviso);
    std::unique_lock<std::mutex> l(M_FIN);
    CV_FIN.wait_for(l, espera.empty() ? 2 * MIRADA : MIRADA, [] { return FIN.load(); });
  }
}

}  // namespace

void iniciar_reintentos(AvisoGuardado aviso) {
  if (HILO.joinable()) return;
  FIN = false;
  HILO = std::thread(ciclo, std::move(aviso));
}

void detener_reintentos() {
  if (!HILO.joinable()) return;
  {
    std::lock_guard<std::mutex> l(M_FIN);
    FIN = true;
  }
  CV_FIN.notify_all();
  HILO.join();
}

}  // namespace registro
