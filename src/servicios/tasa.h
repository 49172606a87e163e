// The official bolivar/dollar rate from the web service, optionally stored in a
// template's configuration (tasa_bcv, tasa_fecha).
//
//   traer_tasa(pid)   {ok, tasa, fecha} or {ok:false, error}; never throws
//
// The service's base address comes from CUADRIX_TASA_URL (https only; by default
// https://ve.dolarapi.com); CUADRIX_TASA_CA names an extra CA bundle to trust.
#pragma once
#include "comun/json.h"

namespace app {

json traer_tasa(const json& pid);

}  // namespace app
