/*
 * Builds the Spanish phrases that name where a text was cut and the save message that lists them.
 * The two place functions shorten names through `corto`, and their results are the strings
 * `mensaje_de_guardado` joins.
 */
#include "libro/recortes.h"

namespace libro {

namespace {

// A name as a message shows it: its first 40 characters.
std::string corto(const std::string& t) {
  size_t n = 0;
  // UTF-8 continuation bytes are not counted, so the cut falls just before the 41st character
  // starts and never splits one.
  for (size_t i = 0; i < t.size(); ++i)
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80 && ++n > 40) return t.substr(0, i) + "…";
  return t;
}

std::string letras(int col) {
  std::string s;
  // Column letters have no zero digit, hence the `col - 1`: 28 gives 'B', then 1 gives 'A', so
  // "AB".
  for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
  return s;
}

}  // namespace

std::string celda_de_hoja(const std::string& hoja, long fila, int col, const std::string& columna) {
  return "hoja «" + corto(hoja) + "», fila " + std::to_string(fila) + ", columna " +
         (columna.empty() ? letras(col) : "«" + corto(columna) + "»");
}

std::string celda_de_config(const std::string& clave) { return "Config, clave «" + corto(clave) + "»"; }

std::string mensaje_de_guardado(const std::vector<std::string>& recortes) {
  if (recortes.empty()) return "guardado";
  constexpr size_t NOMBRADOS = 3;
  std::string m = "Guardado, pero Excel no admite más de 32.767 caracteres en una celda y se recortó el texto de ";
  for (size_t i = 0; i < recortes.size() && i < NOMBRADOS; ++i) m += (i ? "; " : "") + recortes[i];
  if (recortes.size() > NOMBRADOS) m += " y " + std::to_string(recortes.size() - NOMBRADOS) + " celdas más";
  return m + ". Lo que pasa de ese largo no quedó en el libro.";
}

}  // namespace libro
