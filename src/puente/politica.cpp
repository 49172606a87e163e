#include "puente/politica.h"

#include <cctype>
#include <filesystem>

#include "comun/archivo.h"
#include "comun/hex.h"
#include "comun/rutas.h"
#include "servicios/escritorio.h"

namespace fs = std::filesystem;

namespace app {

const char* const POLITICA_DE_CONTENIDO =
    "default-src file: data: blob: 'unsafe-inline' 'unsafe-eval'; form-action file:";

namespace {

bool empieza(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

#ifdef _WIN32
bool separador(char c) { return c == '/' || c == '\\'; }

// A drive's path ("C:\x", "c:/x") or a server's share ("\\srv\share",
// "//srv/share"): tested on the text, so that either slash counts the same
// whatever std::filesystem makes of a share's root.
bool absoluta_windows(const std::string& s) {
  if (s.size() < 3) return false;
  if (std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') return separador(s[2]);
  return separador(s[0]) && separador(s[1]) && !separador(s[2]);
}

// `p` is `c` or lies below it; both in their comparable form.
bool misma_o_dentro(const std::string& p, const std::string& c) {
  if (p == c) return true;
  std::string prefijo = c.back() == '\\' ? c : c + "\\";
  return p.size() > prefijo.size() && p.compare(0, prefijo.size(), prefijo) == 0;
}
#endif

// Whether `real` (made lexically normal) names the file `vista`.
bool misma_ruta(const std::string& real, const std::string& vista) {
#ifdef _WIN32
  return comun::forma_comparable(real, "") == comun::forma_comparable(vista, "");
#else
  return real == comun::texto_ruta(comun::ruta_fs(vista).lexically_normal());
#endif
}

}  // namespace

std::string resuelta(const std::string& ruta) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(comun::ruta_fs(ruta), ec);
  return comun::texto_ruta(ec ? comun::ruta_fs(ruta).lexically_normal() : p);
}

std::string ruta_windows_de_uri(const std::string& uri) {
  if (empieza(uri, "file:///")) {
    std::string r = ruta_de_uri_posix(uri);
    // "/C:/Caja/a.html": the drive's path without the slash before it.
    if (r.size() >= 4 && r[0] == '/' && std::isalpha(static_cast<unsigned char>(r[1])) && r[2] == ':' &&
        (r[3] == '/' || r[3] == '\\'))
      return r.substr(1);
    return "";
  }
  if (!empieza(uri, "file://")) return "";
  // The server's name as written: no escapes in it (an encoded slash would move
  // the share's boundary).
  size_t fin_servidor = uri.find('/', 7);
  if (fin_servidor == std::string::npos || uri.find('%', 7) < fin_servidor) return "";
  // "file://srv/share/a.html": a server's share, "\\srv/share/a.html".
  std::string r = ruta_de_uri_posix("file:///" + uri.substr(7));
  if (r.size() < 2 || r[1] == '/' || r.find('/', 1) == std::string::npos) return "";
  return "\\\\" + r.substr(1);
}

std::string ruta_de_uri(const std::string& uri) {
#ifdef _WIN32
  return ruta_windows_de_uri(uri);
#else
  return ruta_de_uri_posix(uri);
#endif
}

std::string ruta_de_uri_posix(const std::string& uri) {
  if (!empieza(uri, "file:///")) return "";
  std::string cuerpo = uri.substr(7);  // from the path's leading slash
  cuerpo = cuerpo.substr(0, cuerpo.find_first_of("?#"));
  std::string r;
  for (size_t i = 0; i < cuerpo.size(); ++i) {
    if (cuerpo[i] == '%') {
      int a = i + 2 < cuerpo.size() ? comun::valor_hex(cuerpo[i + 1]) : -1;
      int b = a >= 0 ? comun::valor_hex(cuerpo[i + 2]) : -1;
      if (a < 0 || b < 0) return "";
      char c = static_cast<char>(a * 16 + b);
      if (c == '\0') return "";
      r += c;
      i += 2;
    } else {
      r += cuerpo[i];
    }
  }
  return r;
}

bool dentro_de(const std::string& ruta, const std::string& carpeta) {
#ifdef _WIN32
  if (!absoluta_windows(ruta) || !absoluta_windows(carpeta)) return false;
  // Windows' names are the same file whatever their letters' case.
  return misma_o_dentro(comun::forma_comparable(ruta, ""), comun::forma_comparable(carpeta, ""));
#else
  fs::path p = comun::ruta_fs(ruta).lexically_normal(), c = comun::ruta_fs(carpeta).lexically_normal();
  if (!p.is_absolute() || !c.is_absolute()) return false;
  fs::path rel = p.lexically_relative(c);
  return !rel.empty() && *rel.begin() != "..";
#endif
}

bool pagina_permitida(const std::string& uri, const std::vector<std::string>& carpetas,
                      const std::vector<std::string>& vistas) {
  std::string ruta = ruta_de_uri(uri);
  if (ruta.empty()) return false;
  std::string real = resuelta(ruta);
  for (const auto& c : carpetas)
    if (!c.empty() && dentro_de(real, resuelta(c))) return true;
  for (const auto& v : vistas)
    if (!v.empty() && misma_ruta(real, v)) return true;
  return false;
}

bool al_escritorio(const std::string& uri, bool seguido, bool gesto) {
  return seguido && gesto && enlace_externo(uri);
}

void poner_politica(plataforma::Ventana& v, std::vector<std::string> carpetas,
                    std::function<std::vector<std::string>()> vistas) {
  v.permitida = [carpetas = std::move(carpetas), vistas = std::move(vistas)](const std::string& uri) {
    return pagina_permitida(uri, carpetas, vistas ? vistas() : std::vector<std::string>{});
  };
  v.al_escritorio = al_escritorio;
  v.politica = POLITICA_DE_CONTENIDO;
}

}  // namespace app
