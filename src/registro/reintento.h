// Blocked saves finish by themselves: a thread of its own writes again every
// template whose last workbook write failed, as soon as the spreadsheet's lock
// file ".~lock.<name>#" beside the workbook goes away (inotify on the
// workbook's folder) and at least every INTERVALO_REINTENTO_MS. On Windows,
// where the spreadsheet program holds the workbook itself without sharing it,
// the thread looks twice a second and writes as soon as the workbook is
// released and no lock file is left. A template gone from the catalogue is
// left alone. It prints nothing.
//
//   iniciar_reintentos(aviso)   starts the thread (once); aviso(id, guardado) runs on
//                               that thread, without the registry lock, whenever a
//                               template's save status {ok, msg} changed by a retry
//   detener_reintentos()        stops the thread and waits for it (a retry under way
//                               finishes first)
#pragma once
#include <functional>
#include <string>

#include "comun/json.h"

namespace registro {

inline constexpr int INTERVALO_REINTENTO_MS = 5000;

using AvisoGuardado = std::function<void(const std::string& id, const json& guardado)>;

void iniciar_reintentos(AvisoGuardado aviso);
void detener_reintentos();

}  // namespace registro
