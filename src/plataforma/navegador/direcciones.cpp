#include "plataforma/navegador/direcciones.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "comun/archivo.h"
#include "comun/rutas.h"
#include "plataforma/navegador/archivos.h"
#include "plataforma/windows/formas.h"

namespace navegador {

namespace fs = std::filesystem;

namespace {

bool empieza(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The path of a file: URI and what follows it (query, fragment); nullopt-like
// empty path when it is none.
std::string ruta_de(const std::string& uri, std::string& resto) {
  if (!empieza(uri, "file://")) return "";
  std::string r = uri.substr(7);
  if (r.empty() || r[0] != '/') return "";  // a host other than the empty one
  size_t corte = r.find_first_of("?#");
  resto = corte == std::string::npos ? "" : r.substr(corte);
#ifdef _WIN32
  std::string d = plataforma::ruta_de_uri(uri, true);
  if (d.empty()) return "";
  std::error_code ec;
  fs::path p = fs::weakly_canonical(comun::ruta_fs(d), ec);
  return comun::texto_ruta(ec ? comun::ruta_fs(d).lexically_normal() : p);
#else
  auto d = decodificar_ruta(r.substr(0, corte));
  if (!d || d->find('\0') != std::string::npos) return "";
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(*d), ec);
  return ec ? fs::path(*d).lexically_normal().string() : p.string();
#endif
}

#ifdef _WIN32
constexpr char SEPARADOR = '\\';
#else
constexpr char SEPARADOR = '/';
#endif

// The part of `ruta` below `carpeta` (the separator first), or "" when outside.
std::string debajo(const std::string& ruta, const std::string& carpeta) {
  if (carpeta.empty() || carpeta == "/") return "";
  if (!empieza(ruta, carpeta) || ruta.size() <= carpeta.size() + 1 || ruta[carpeta.size()] != SEPARADOR) return "";
  return ruta.substr(carpeta.size());
}

}  // namespace

std::string direccion_http(const std::string& uri, const Origenes& origenes) {
  std::string resto;
  std::string ruta = ruta_de(uri, resto);
  if (ruta.empty()) return "";
  // The deepest folder wins: a template folder inside the pages' folder is
  // its own origin.
  const Servido* mejor = nullptr;
  for (const auto& o : origenes)
    if (o.puerto > 0 && !debajo(ruta, o.carpeta).empty() && (!mejor || o.carpeta.size() > mejor->carpeta.size()))
      mejor = &o;
  if (!mejor) return "";
  // The same percent-encoding as the file URI, without the folder's part.
  std::string camino = comun::uri_de_archivo(ruta).substr(comun::uri_de_archivo(mejor->carpeta).size());
  return "http://127.0.0.1:" + std::to_string(mejor->puerto) + camino + resto;
}

std::string plantilla_de(const std::string& documento, const Origenes& origenes) {
  std::string resto;
  std::string ruta = ruta_de(documento, resto);
  if (ruta.empty()) return "";
  const Servido* mejor = nullptr;
  for (const auto& o : origenes)
    if (!debajo(ruta, o.carpeta).empty() && (!mejor || o.carpeta.size() > mejor->carpeta.size())) mejor = &o;
  return mejor ? mejor->id : "";
}

std::string politica_http(const std::string& politica) {
  std::string r;
  size_t i = 0;
  while (i < politica.size()) {
    bool inicio = i == 0 || politica[i - 1] == ' ';
    if (inicio && politica.compare(i, 5, "file:") == 0 && (i + 5 == politica.size() || politica[i + 5] == ' ' || politica[i + 5] == ';')) {
      r += "'self'";
      i += 5;
    } else {
      r += politica[i++];
    }
  }
  return r;
}

std::vector<std::string> argumentos_navegador(const std::string& programa, const std::string& uri,
                                              const std::string& perfil, int puerto_cerrado,
                                              const std::vector<int>& propios) {
  // Loopback addresses bypass a proxy unless "<-loopback>" takes that away;
  // then only the program's own ports are reached directly. A whole
  // "127.0.0.1" here would let a page move the window, with its data in the
  // address, to any other local program listening on the loopback.
  std::string directos = "<-loopback>";
  for (int p : propios) directos += ";127.0.0.1:" + std::to_string(p);
  return {programa,
          "--app=" + uri,
          "--window-size=1420,940",
          "--user-data-dir=" + perfil,
          "--no-first-run",
          "--no-default-browser-check",
          "--password-store=basic",
          "--class=Orvana.Cuadrix",
          // The pages are in Spanish whatever the browser's own language: no
          // offer to translate them.
          "--disable-features=Translate",
          // The network flags below would otherwise bring a warning bar about
          // an "unsupported command-line flag" over every page of the program.
          "--test-type",
          "--proxy-server=http://127.0.0.1:" + std::to_string(puerto_cerrado),
          "--proxy-bypass-list=" + directos,
          "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
}

bool carga_propia(const std::string& url, const std::vector<int>& propios, const std::string& entrada) {
  if (url == "about:blank") return true;
  if (!entrada.empty() && url.compare(0, entrada.size(), entrada) == 0 &&
      (url.size() == entrada.size() || url[entrada.size()] == '#' || url[entrada.size()] == '?'))
    return true;
  for (const char* anfitrion : {"http://127.0.0.1:", "http://localhost:"}) {
    std::string a = anfitrion;
    if (url.compare(0, a.size(), a) != 0) continue;
    size_t i = a.size(), j = i;
    while (j < url.size() && j - i < 6 && url[j] >= '0' && url[j] <= '9') ++j;
    if (j == i || (j < url.size() && url[j] != '/')) return false;
    int puerto = std::stoi(url.substr(i, j - i));
    for (int p : propios)
      if (p == puerto) return true;
    return false;
  }
  return false;
}

namespace {

// 16 hex digits of FNV-1a over `casa`: stable from run to run and build to build.
std::string huella(const std::string& casa) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : casa) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// An App Paths value as a plain path: surrounding quotes and blanks dropped.
std::string sin_comillas(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '"')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '"')) ++i;
  return s.substr(i);
}

}  // namespace

std::string perfil_de(const std::string& cache, const std::string& casa) {
  return cache + "/cuadrix/navegador-" + huella(casa);
}

std::string perfil_windows(const std::string& datos_locales, const std::string& casa) {
  return datos_locales + "\\Cuadrix\\perfiles\\navegador-" + huella(casa);
}

std::vector<std::string> candidatos_windows(const LugaresWindows& l) {
  std::vector<std::string> r;
  auto poner = [&r](const std::string& s) {
    if (!s.empty() && std::find(r.begin(), r.end(), s) == r.end()) r.push_back(s);
  };
  auto en = [](const std::string& base, const char* resto) { return base.empty() ? std::string() : base + resto; };
  poner(sin_comillas(l.edge_usuario));
  poner(sin_comillas(l.edge_equipo));
  poner(en(l.programas_x86, "\\Microsoft\\Edge\\Application\\msedge.exe"));
  poner(en(l.programas, "\\Microsoft\\Edge\\Application\\msedge.exe"));
  poner(en(l.datos_locales, "\\Microsoft\\Edge\\Application\\msedge.exe"));
  poner(sin_comillas(l.chrome_usuario));
  poner(sin_comillas(l.chrome_equipo));
  poner(en(l.programas, "\\Google\\Chrome\\Application\\chrome.exe"));
  poner(en(l.programas_x86, "\\Google\\Chrome\\Application\\chrome.exe"));
  poner(en(l.datos_locales, "\\Google\\Chrome\\Application\\chrome.exe"));
  return r;
}

}  // namespace navegador
