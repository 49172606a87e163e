// The catalogue of installed templates and the two folders everything on disk
// hangs from.
//
//   base()                 home folder: the executable's folder, or the user's data
//                          folder when installed or unpacked where the user cannot
//                          write (comun/casa.h); made and seeded on first use
//   carpeta_plantillas()   <base>/Plantillas, created when missing (throws when it cannot be)
//   escanear()             rebuilds PLANTILLAS from the templates folder
//   lista()                the card list, sorted by category then name
//   vistas_reales()        the views of the last scan, links resolved (no registry lock needed)
//   PLANTILLAS             template id -> entry, in the order the scan met the ids
//
// Callers that read PLANTILLAS hold the registry lock (cerrojo.h).
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "comun/json.h"

namespace registro {

// One installed template. The manifest is shared, never copied or filled in.
struct Entrada {
  std::shared_ptr<const json> man;
  std::string dir;    // full path of the template's folder
  std::string xlsx;   // full path of its workbook
  std::string vista;  // full path of its view
};

struct Catalogo {
  std::vector<std::string> orden;
  std::unordered_map<std::string, Entrada> por_id;

  const Entrada* buscar(const std::string& id) const;
  size_t size() const { return orden.size(); }
};

extern Catalogo PLANTILLAS;

std::string base();
std::string carpeta_plantillas();
const Catalogo& escanear();
json lista();

// The full paths of the views of the templates the last scan found, with their
// links resolved. Kept under a lock of its own, apart from the registry's, so
// that the window can ask for it at any moment without waiting on a page call.
std::vector<std::string> vistas_reales();

// The template id a manifest gives, or "" when its `id` is absent, null, false,
// 0 or the empty text (the folder's name is used then).
std::string id_de_manifiesto(const json& man);

// The scan's checks of a manifest: "" when the scan uses it, otherwise a short
// description of the fault (not an object, an id that is no plain name, an
// `xlsx` or `vista` outside the template's folder, a Panel formula that Excel
// would refuse: libro::fallo_de_panel).
std::string fallo_de_manifiesto(const json& man);

// True when `v` counts as not given: absent, null, false, 0 or the empty text.
bool sin_valor(const json* v);

// For tests and scripted runs: use `carpeta` as the home folder instead of the
// executable's folder. An empty text goes back to the executable's folder.
void fijar_base(const std::string& carpeta);

}  // namespace registro
