// The one JSON type of the program: maps keep insertion order, and integers and
// decimals stay distinct; reservar() makes room in such a map.
#pragma once
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace comun {

// Makes room for `n` members in the object `o`. An object of this type grows
// as a vector whose members are copied, not moved, when it outgrows its room
// (their keys are const): a large value added before the last member would be
// copied whole.
inline void reservar(json& o, size_t n) {
  if (!o.is_object()) o = json::object();
  o.get_ref<json::object_t&>().reserve(n);
}

}  // namespace comun
