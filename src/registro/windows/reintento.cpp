// Windows: the same retries as reintento.cpp, found by looking twice a second
// instead of by inotify. A workbook counts as released once it can be opened
// for writing (the spreadsheet program holds it without write sharing while
// open) and LibreOffice's lock file beside it is gone; the retry runs at the
// moment a held workbook is released, and every INTERVALO_REINTENTO_MS anyway.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "comun/archivo.h"
#include "comun/windows/ancho.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/reintento.h"

namespace registro {

namespace {

using Reloj = std::chrono::steady_clock;
constexpr auto MIRADA = std::chrono::milliseconds(500);

std::thread HILO;
std::atomic<bool> FIN{false};
std::mutex M_FIN;
std::condition_variable CV_FIN;

// A template waiting for its write: its workbook and the lock file beside it.
struct Espera {
  std::string libro, cerrojo;
};

std::map<std::string, Espera> esperando() {
  Candado c(cerrojo());
  std::map<std::string, Espera> r;
  for (const auto& pid : pendientes()) {
    const Entrada* e = PLANTILLAS.buscar(pid);
    if (!e) continue;
    std::filesystem::path p = comun::ruta_fs(e->xlsx);
    r[pid] = {e->xlsx, comun::texto_ruta(p.parent_path() / comun::ruta_fs(".~lock." + comun::texto_ruta(p.filename()) + "#"))};
  }
  return r;
}

// Whether another program holds the workbook: it cannot be opened for
// writing, or a lock file stands beside it. A missing workbook is free.
bool retenido(const Espera& e) {
  if (comun::estado(e.cerrojo, false).existe) return true;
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

// One retry. The new status, or null when it did not change.
json reintentar(const std::string& pid) {
  Candado c(cerrojo());
  if (!PLANTILLAS.buscar(pid) || !ESTADOS.count(pid)) return nullptr;
  json antes = ULTIMO.count(pid) ? ULTIMO[pid] : json();
  try {
    guardar_ahora(pid);
  } catch (const std::exception&) {
    // The status says why (a workbook that cannot be read now): kept as is.
  }
  json ahora = ULTIMO.count(pid) ? ULTIMO[pid] : json();
  return ahora == antes ? json() : ahora;
}

void ciclo(AvisoGuardado aviso) {
  std::map<std::string, Reloj::time_point> ultimo;
  std::map<std::string, bool> tomado;  // held at the last look
  while (!FIN) {
    auto espera = esperando();
    std::set<std::string> ya;
    auto ahora = Reloj::now();
    for (auto& [pid, e] : espera) {
      bool ahora_tomado = retenido(e);
      if (tomado[pid] && !ahora_tomado) ya.insert(pid);
      tomado[pid] = ahora_tomado;
      auto u = ultimo.find(pid);
      if (u == ultimo.end())
        ultimo[pid] = ahora;  // the failed write was the try
      else if (ahora - u->second >= std::chrono::milliseconds(INTERVALO_REINTENTO_MS))
        ya.insert(pid);
    }
    for (auto it = ultimo.begin(); it != ultimo.end();) it = espera.count(it->first) ? std::next(it) : ultimo.erase(it);
    for (auto it = tomado.begin(); it != tomado.end();) it = espera.count(it->first) ? std::next(it) : tomado.erase(it);

    for (const auto& pid : ya) {
      if (FIN) break;
      ultimo[pid] = Reloj::now();
      json nuevo = reintentar(pid);
      if (!nuevo.is_null() && aviso) aviso(pid, nuevo);
    }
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
