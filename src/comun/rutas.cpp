/*
 * Splits, joins, checks and rewrites path strings; except for the lookups of the executable's and
 * the temporary folder, the functions work on the text alone and never look at the disk. Most of
 * the others build on partes(), whose dropping of empty parts is what folds repeated separators in
 * their results. The two normalizing functions, forma_comparable and ruta_win32, first take a root
 * off the path, then run the remaining parts over a stack on which ".." removes the last one. No
 * state is kept between calls, so they may come in any order.
 */
#include "comun/rutas.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "comun/texto.h"

namespace fs = std::filesystem;

namespace comun {

#ifndef _WIN32  // windows/rutas.cpp asks the system
std::string carpeta_ejecutable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // The name added here is cut off again by parent_path() below, so a link that cannot be read
  // gives the current folder.
  if (ec) exe = fs::current_path() / "cuadrix";
  return exe.parent_path().string();
}
#endif

// The root is lost here: "/a//b/" and "a/b" both give "a", "b". A caller that cares whether a path
// is absolute must look before splitting.
std::vector<std::string> partes(const std::string& s) {
  std::vector<std::string> r;
  std::string cur;
  for (char c : s) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) r.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) r.push_back(cur);
  return r;
}

// The system's separator: the paths the program builds, and shows, read as
// the user's own ("C:\Users\ana\Documents\Cuadrix\Exportado" on Windows).
#ifdef _WIN32
static bool termina_en_separador(const std::string& r) { return r.back() == '\\' || r.back() == '/'; }
static const char SEPARADOR = '\\';
#else
static bool termina_en_separador(const std::string& r) { return r.back() == '/'; }
static const char SEPARADOR = '/';
#endif

std::string unir(const std::string& a, const std::string& b) {
  std::string r = a;
  for (const auto& p : partes(b)) {
    // The empty test comes first because back() on an empty string is undefined. An empty `a`
    // therefore gains a leading separator: "" with "x" gives "/x" on Linux.
    if (r.empty() || !termina_en_separador(r)) r += SEPARADOR;
    r += p;
  }
  return r;
}

std::string unir_nombre(const std::string& carpeta, const std::string& nombre) {
  std::string r = carpeta;
  if (r.empty() || !termina_en_separador(r)) r += SEPARADOR;
  return r + nombre;
}

static bool tiene_unidad(const std::string& s) {
  // The cast is needed because bytes of UTF-8 text can be negative as char, and isalpha is
  // undefined for those.
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool nombre_simple(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  return s.find_first_of("/\\:") == std::string::npos;
}

bool ruta_relativa(const std::string& s) {
  if (s.empty() || s[0] == '/' || s[0] == '\\' || tiene_unidad(s)) return false;
  if (s.find(':') != std::string::npos) return false;  // no drive anywhere, no streams
  auto ps = partes(s);
  if (ps.empty()) return false;
  // ".." is refused even where it would stay inside, as in "a/../b", because nothing is resolved
  // here. A name that merely starts with dots, such as "..a", passes.
  for (const auto& p : ps)
    if (p == "..") return false;
  return true;
}

std::string forma_comparable(const std::string& ruta, const std::string& actual) {
  std::string raiz;
  std::string resto;
  auto raiz_de = [](const std::string& p, std::string& r, std::string& rest) {
    if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) {
      r = "\\\\";  // server share
      rest = p.substr(2);
      return true;
    }
    if (tiene_unidad(p)) {
      r = p.substr(0, 2);
      rest = p.substr(2);
      return true;  // "C:x" is taken as "C:\x"
    }
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) {
      // The root stays empty because the final loop writes a "\" before each part, which makes
      // "/tmp/x" into "\tmp\x".
      r = "";
      rest = p;
      return true;
    }
    return false;
  };
  if (!raiz_de(ruta, raiz, resto)) {
    raiz_de(actual, raiz, resto);
    resto += "/" + ruta;
  }
  std::vector<std::string> pila;
  for (const auto& p : partes(resto)) {
    if (p == ".") continue;
    if (p == "..") {
      // At the root there is nothing left to remove and ".." is dropped: "/../a" gives "\a".
      if (!pila.empty()) pila.pop_back();
      continue;
    }
    pila.push_back(p);
  }
  std::string r = raiz;
  // This root already ends in a separator, so the first part follows it directly; the other roots
  // need one before each part. With no parts left, "D:" still becomes "d:\".
  if (raiz == "\\\\") {
    for (size_t i = 0; i < pila.size(); ++i) r += (i ? "\\" : "") + pila[i];
  } else {
    for (const auto& p : pila) r += "\\" + p;
    if (pila.empty()) r += "\\";
  }
  // Lower-casing makes the result fit for comparing only: on a case-sensitive file system it may
  // name no file, or another one.
  return minusculas(r);
}

std::string codificar_uri(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  // The bytes are taken as unsigned so that the shift below gives an index from 0 to 15: 0xC3
  // gives hex[12] and hex[3], "%C3". A "%" is encoded too, so encoding a text twice changes it.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

std::string uri_de_archivo(const std::string& ruta) {
  // This test must come before the backslashes are turned, since in a POSIX path they belong to
  // the names.
  if (ruta.size() >= 2 && ruta[0] == '/' && ruta[1] != '/') return "file://" + codificar_uri(ruta);
  std::string p = ruta;
  for (auto& c : p)
    if (c == '\\') c = '/';
  if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {  // server share
    return "file://" + codificar_uri(p.substr(2));
  }
  if (tiene_unidad(p)) {
    std::string resto = p.substr(2);
    if (resto.empty() || resto[0] != '/') resto = "/" + resto;
    // The drive is left out of the encoding, which would turn its colon into "%3A".
    return "file:///" + p.substr(0, 2) + codificar_uri(resto);
  }
  return "file://" + codificar_uri(p);
}

std::string ultimo_componente(const std::string& nombre) {
  std::string r = nombre;
  auto pos = r.find_last_of("/\\");
  // The folders go first, so that a drive hidden behind them is removed as well: "dir/C:x.zip"
  // becomes "C:x.zip", then "x.zip". A name ending in a slash gives an empty result.
  if (pos != std::string::npos) r = r.substr(pos + 1);
  if (tiene_unidad(r)) r = r.substr(2);
  return r;
}

#ifndef _WIN32
std::string carpeta_temporal() {
  std::error_code ec;
  auto t = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : t.string();
}
#endif

}  // namespace comun

namespace comun {

namespace {
bool letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool sep(char c) { return c == '/' || c == '\\'; }
bool con_unidad(const std::string& s) { return s.size() >= 2 && letra(s[0]) && s[1] == ':'; }
}  // namespace

std::string ruta_win32(const std::string& ruta, const std::string& actual) {
  if (ruta.rfind("\\\\?\\", 0) == 0) return ruta;
  // The root ("C:" or "UNC\srv\share") and the parts after it.
  std::string raiz;
  std::vector<std::string> resto;
  // Appends to the shared `resto`, so a ".." in a later call can remove parts added by an earlier
  // one.
  auto anadir = [&resto](const std::string& s, size_t desde) {
    for (const auto& p : partes(s.substr(desde))) {
      if (p == ".") continue;
      if (p == "..") {
        if (!resto.empty()) resto.pop_back();
        continue;
      }
      resto.push_back(p);
    }
  };
  // On success sets `raiz` as well as `desde`; on failure both keep their values.
  auto raiz_de = [&](const std::string& s, size_t& desde) -> bool {
    if (s.size() >= 2 && sep(s[0]) && sep(s[1])) {
      auto ps = partes(s);
      if (ps.size() < 2) return false;
      raiz = "UNC\\" + ps[0] + "\\" + ps[1];
      // Skip the server and share names.
      size_t i = 2, vistos = 0;
      // Leaves `desde` on the separator after the share: 11 for "\\srv\share\x". Server and share
      // live in `raiz`, out of reach of "..".
      while (i < s.size() && vistos < 2) {
        while (i < s.size() && sep(s[i])) ++i;
        while (i < s.size() && !sep(s[i])) ++i;
        ++vistos;
      }
      desde = i;
      return true;
    }
    if (con_unidad(s)) {
      raiz = std::string(1, s[0]) + ":";
      desde = 2;
      return true;
    }
    return false;
  };
  size_t desde = 0;
  if (raiz_de(ruta, desde) && desde < ruta.size() && sep(ruta[desde])) {
    anadir(ruta, desde);  // "C:\x" or "\\srv\share\x"
  } else if (!raiz.empty() && raiz.rfind("UNC", 0) == 0) {
    // "\\srv\share" alone
  } else {
    // Relative to `actual`: "x", "\x" (its drive's root) or "C:x".
    std::string unidad = raiz;
    // The drive of `ruta` was saved first because the next call overwrites `raiz` with the root of
    // `actual`.
    raiz.clear();
    size_t d = 0;
    if (!raiz_de(actual, d)) return "";
    std::string raiz_actual = raiz;
    if (!unidad.empty() && unidad != raiz_actual) {
      raiz = unidad;  // "D:x" with actual on C: -> the root of D:
      anadir(ruta, 2);
    } else if (unidad.empty() && !ruta.empty() && sep(ruta[0])) {
      anadir(ruta, 0);
    } else {
      // The order matters: "C:..\x" with actual "C:\Caja\a" stacks "Caja", "a", drops "a" and adds
      // "x", giving "\\?\C:\Caja\x".
      anadir(actual, d);
      anadir(ruta, unidad.empty() ? 0 : 2);
    }
  }
  std::string r = "\\\\?\\" + raiz;
  for (const auto& p : resto) r += "\\" + p;
  if (resto.empty() && raiz.rfind("UNC", 0) != 0) r += "\\";  // "C:\\", the drive's root
  return r;
}

}  // namespace comun
