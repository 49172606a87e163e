// Linux: letter case through GLib, which follows the Unicode tables.
#include <glib.h>

#include "comun/texto.h"

namespace comun {

std::string minusculas(const std::string& s) {
  gchar* r = g_utf8_strdown(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(r);
  g_free(r);
  return out;
}

std::string mayusculas(const std::string& s) {
  gchar* r = g_utf8_strup(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(r);
  g_free(r);
  return out;
}

}  // namespace comun
