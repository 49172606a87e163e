/*
 * Finds the templates whose last workbook write failed and tries them again. A watcher takes the
 * map from esperando(), passes it with its own Turnos to vencidos(), and hands the ids that are
 * due to reintentar(). The registry lock is taken apart for the listing and for each retry, so a
 * template can change or go in between.
 */
#include "registro/reintento_turno.h"

#include <filesystem>

#include "comun/archivo.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

namespace registro {

namespace {

// One retry. The new status, or null when it did not change.
json reintentar_uno(const std::string& pid) {
  Candado c(cerrojo());
  // Looked up again because the lock was free since esperando() listed this id.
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

}  // namespace

std::map<std::string, Espera> esperando() {
  Candado c(cerrojo());
  std::map<std::string, Espera> r;
  for (const auto& pid : pendientes()) {
    const Entrada* e = PLANTILLAS.buscar(pid);
    if (!e) continue;
    std::filesystem::path p = comun::ruta_fs(e->xlsx);
    // For "a/b.ods" the folder is "a" and the lock file ".~lock.b.ods#".
    r[pid] = {e->xlsx, comun::texto_ruta(p.parent_path()), ".~lock." + comun::texto_ruta(p.filename()) + "#"};
  }
  return r;
}

std::set<std::string> vencidos(Turnos& turnos, const std::map<std::string, Espera>& espera) {
  std::set<std::string> ya;
  auto ahora = std::chrono::steady_clock::now();
  for (const auto& [pid, e] : espera) {
    auto u = turnos.find(pid);
    if (u == turnos.end())
      turnos[pid] = ahora;
    else if (ahora - u->second >= std::chrono::milliseconds(INTERVALO_REINTENTO_MS))
      ya.insert(pid);
  }
  // A template that fails again later then starts a full interval, not one already run out.
  for (auto it = turnos.begin(); it != turnos.end();) it = espera.count(it->first) ? std::next(it) : turnos.erase(it);
  return ya;
}

void reintentar(const std::set<std::string>& ids, Turnos& turnos, const std::atomic<bool>& fin,
                const AvisoGuardado& aviso) {
  for (const auto& pid : ids) {
    if (fin) break;
    // Set before the write, so a failed try also waits a whole interval.
    turnos[pid] = std::chrono::steady_clock::now();
    json nuevo = reintentar_uno(pid);
    if (!nuevo.is_null() && aviso) aviso(pid, nuevo);
  }
}

}  // namespace registro
