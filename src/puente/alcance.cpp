#include "puente/alcance.h"

#include <algorithm>

#include "comun/texto.h"

namespace app {

namespace {

// Operations on one template's data: their first argument is the template id.
const char* const DE_DATOS[] = {"estado",  "guardar_config", "fila_guardar", "fila_borrar", "guardar_ahora",
                                "reiniciar", "abrir_libro",  "exportar_csv"};

// Operations that belong to the launcher: installing and the program's folders.
const char* const DEL_PROGRAMA[] = {"instalar_elegir", "instalar_soltado", "abrir_carpeta_plantillas",
                                    "abrir_respaldos"};

template <size_t N>
bool una_de(const char* const (&nombres)[N], const std::string& op) {
  return std::any_of(std::begin(nombres), std::end(nombres), [&](const char* n) { return op == n; });
}

// The id a data operation names: the text form of its first argument, as the
// data store takes it (a missing argument is null).
std::string id_de(const json& llamada) { return comun::texto(llamada.size() > 1 ? llamada[1] : json(nullptr)); }

bool suya(const Llamador& quien, const json& llamada) {
  std::string id = id_de(llamada);
  return std::find(quien.plantillas.begin(), quien.plantillas.end(), id) != quien.plantillas.end();
}

}  // namespace

bool permitida(const Llamador& quien, const json& llamada) {
  if (!llamada.is_array() || llamada.empty() || !llamada[0].is_string()) return true;
  const std::string& op = llamada[0].get_ref<const std::string&>();
  if (una_de(DE_DATOS, op)) return suya(quien, llamada);
  if (una_de(DEL_PROGRAMA, op)) return quien.propio;
  if (op == "traer_tasa") {
    // Without an id the rate is only fetched; with one it is stored in that template.
    bool sin_id = llamada.size() < 2 || llamada[1].is_null() || comun::texto(llamada[1]).empty();
    return sin_id || suya(quien, llamada);
  }
  return true;
}

}  // namespace app
