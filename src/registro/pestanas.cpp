/*
 * Keeps the list of opened tabs and answers with the part of it that the catalogue still knows, so
 * a template's removal hides its tab without losing its place.
 */
#include "registro/pestanas.h"

#include <algorithm>

#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace registro {

std::vector<std::string> ABIERTAS;

std::vector<std::string> abiertas() {
  Candado c(cerrojo());
  std::vector<std::string> r;
  for (const auto& id : ABIERTAS)
    if (PLANTILLAS.buscar(id)) r.push_back(id);
  return r;
}

std::vector<std::string> abrir_pestana(const std::string& pid) {
  // The lock is recursive, so the nested call to abiertas can take it again.
  Candado c(cerrojo());
  if (std::find(ABIERTAS.begin(), ABIERTAS.end(), pid) == ABIERTAS.end()) ABIERTAS.push_back(pid);
  return abiertas();
}

json cerrar_pestana(const std::string& pid) {
  Candado c(cerrojo());
  auto visibles = abiertas();
  auto it = std::find(visibles.begin(), visibles.end(), pid);
  json r;
  if (it == visibles.end()) {
    r["ok"] = false;
    r["error"] = "Esa plantilla no esta abierta.";
    r["abiertas"] = visibles;
    r["vecina"] = nullptr;
    return r;
  }
  // The position counts visible tabs only, since hidden ids in ABIERTAS would shift it.
  size_t pos = static_cast<size_t>(it - visibles.begin());
  ABIERTAS.erase(std::remove(ABIERTAS.begin(), ABIERTAS.end(), pid), ABIERTAS.end());
  visibles = abiertas();
  r["ok"] = true;
  r["abiertas"] = visibles;
  // The tab that slides into the closed one's place is the neighbour, or the new last one: from a,
  // b, c, closing b gives c and closing c gives b.
  if (visibles.empty())
    r["vecina"] = nullptr;
  else
    r["vecina"] = pos < visibles.size() ? visibles[pos] : visibles.back();
  return r;
}

}  // namespace registro
