#include "puente/politica.h"

#include <filesystem>

#include "comun/hex.h"
#include "servicios/escritorio.h"

namespace fs = std::filesystem;

namespace app {

const char* const POLITICA_DE_CONTENIDO =
    "default-src file: data: blob: 'unsafe-inline' 'unsafe-eval'; form-action file:";

namespace {

bool empieza(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

std::string resuelta(const std::string& ruta) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(ruta), ec);
  return (ec ? fs::path(ruta).lexically_normal() : p).string();
}

std::string ruta_de_uri(const std::string& uri) {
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
  fs::path p = fs::path(ruta).lexically_normal(), c = fs::path(carpeta).lexically_normal();
  if (!p.is_absolute() || !c.is_absolute()) return false;
  fs::path rel = p.lexically_relative(c);
  return !rel.empty() && *rel.begin() != "..";
}

bool pagina_permitida(const std::string& uri, const std::vector<std::string>& carpetas,
                      const std::vector<std::string>& vistas) {
  std::string ruta = ruta_de_uri(uri);
  if (ruta.empty()) return false;
  std::string real = resuelta(ruta);
  for (const auto& c : carpetas)
    if (!c.empty() && dentro_de(real, resuelta(c))) return true;
  for (const auto& v : vistas)
    if (!v.empty() && real == fs::path(v).lexically_normal().string()) return true;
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
