// What the retry watchers of each system share (reintento.cpp with inotify,
// windows/reintento.cpp by looking): which templates wait for their write, when
// each is due again, and the retry itself.
//
//   esperando()                       id -> Espera of each loaded template whose last write
//                                     failed (takes the registry lock)
//   vencidos(turnos, espera)          ids whose last try is INTERVALO_REINTENTO_MS old; a
//                                     template seen for the first time starts its turn now
//                                     (its failed write was the try), and one no longer
//                                     waiting is forgotten
//   reintentar(ids, turnos, fin, aviso)  writes each again (unless `fin` is set), starting
//                                     its turn anew; aviso(id, guardado) when its save
//                                     status changed
#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "registro/reintento.h"

namespace registro {

// A template waiting for its write: its workbook, the workbook's folder and
// the name of the spreadsheet's lock file beside it (".~lock.<name>#").
struct Espera {
  std::string libro, carpeta, cerrojo;
};

using Turnos = std::map<std::string, std::chrono::steady_clock::time_point>;

std::map<std::string, Espera> esperando();
std::set<std::string> vencidos(Turnos& turnos, const std::map<std::string, Espera>& espera);
void reintentar(const std::set<std::string>& ids, Turnos& turnos, const std::atomic<bool>& fin,
                const AvisoGuardado& aviso);

}  // namespace registro
