#include "servicios/exportar.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "servicios/numeros.h"
#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/fallo.h"
#include "comun/rutas.h"
#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

namespace fs = std::filesystem;

namespace app {

namespace {

bool es_tipo_numero(const std::string& tipo) { return tipo == "bs" || tipo == "usd" || tipo == "num"; }

// The number in a money or number column: empty text, null and false are 0;
// a text is read with a decimal point. Anything else fails the export.
double numero_de_campo(const json* v, const std::string& k, size_t fila) {
  if (auto d = _numero(v)) return *d;
  throw std::runtime_error("No se pudo exportar: el valor \"" + comun::texto(*v) + "\" de la columna " +
                           k + " (fila " + std::to_string(fila) +
                           ") no es un número escrito con punto decimal.");
}

// Whether a text would not stay one field as it is: it holds the separator, a
// quote or a line break.
bool necesita_comillas(const std::string& t) { return t.find_first_of(";\"\r\n") != std::string::npos; }

// A field as the file holds it: between quotes, with its quotes doubled, only
// when it needs them; every other field is written as it is.
std::string comillas(const std::string& t) {
  if (!necesita_comillas(t)) return t;
  std::string out = "\"";
  for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

// The text formula that gives `t` back exactly: ="…" keeps leading zeros and
// dates as written. A quote inside is doubled, as the formula language asks;
// a line break cannot stand inside its quotes, so it is joined in as CHAR(10)
// or CHAR(13): ="línea"&CHAR(10)&"nueva".
std::string formula_de_texto(const std::string& t) {
  std::vector<std::string> partes;
  std::string literal;
  bool abierto = false;
  auto cerrar = [&] {
    if (abierto) partes.push_back("\"" + literal + "\"");
    literal.clear();
    abierto = false;
  };
  for (char c : t) {
    if (c == '\n' || c == '\r') {
      cerrar();
      partes.push_back(c == '\n' ? "CHAR(10)" : "CHAR(13)");
      continue;
    }
    abierto = true;
    literal += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  cerrar();
  if (partes.empty()) partes.push_back("\"\"");
  std::string f = "=";
  for (size_t i = 0; i < partes.size(); ++i) f += (i ? "&" : "") + partes[i];
  return f;
}

// One field of a row, for a column of type `tipo` ("" when the column has none).
std::string campo(const json* v, const std::string& tipo, const std::string& k, size_t fila) {
  if (es_tipo_numero(tipo)) {
    std::string s = _fijo(numero_de_campo(v, k, fila), 2);
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  }
  // A missing value and null are written as an empty field, like empty text.
  std::string t = (!v || v->is_null()) ? std::string() : comun::texto(*v);
  if (tipo != "texto") return comillas(t);
  return necesita_comillas(t) ? comillas(formula_de_texto(t)) : formula_de_texto(t);
}

// True when `s` could not serve as part of one file name inside the output
// folder: a separator, a NUL byte, or (with `puntos`) a "..".
bool nombre_peligroso(const std::string& s, bool puntos) {
  if (s.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return true;
  return puntos && s.find("..") != std::string::npos;
}

// Writes `bytes` to `ruta` whole: first beside it with ".tmp" added, then put
// in place, so that a failed write leaves the previous export as it was.
void escribir_entero(const std::string& ruta, const std::string& bytes) {
  std::string tmp = ruta + ".tmp";
  {
    std::ofstream f(comun::ruta_fs(tmp), std::ios::binary | std::ios::trunc);
    if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
      std::error_code ec;
      fs::remove(comun::ruta_fs(tmp), ec);
      throw std::runtime_error("No se pudo escribir el archivo " + ruta + ".");
    }
  }
  std::error_code ec;
  fs::rename(comun::ruta_fs(tmp), comun::ruta_fs(ruta), ec);
  if (ec) {
    std::error_code ec2;
    fs::remove(comun::ruta_fs(tmp), ec2);
    throw std::runtime_error(comun::explicar("No se pudo escribir el archivo " + ruta, ec));
  }
}

}  // namespace

std::string carpeta_salida() {
  std::string ruta = comun::unir(registro::base(), "Exportado");
  std::error_code ec;
  fs::create_directories(comun::ruta_fs(ruta), ec);
  if (!fs::is_directory(comun::ruta_fs(ruta)))
    throw std::runtime_error(ec ? comun::explicar("No se pudo crear la carpeta de salida " + ruta, ec)
                                : "No se pudo crear la carpeta de salida " + ruta + ": ya hay un archivo con ese nombre donde va la carpeta. Muévelo o cámbiale el nombre y vuelve a intentarlo.");
  return ruta;
}

json exportar_csv(const json& pid_, const json& hoja) {
  registro::Candado candado(registro::cerrojo());
  std::string pid = pid_.is_string() ? pid_.get<std::string>() : comun::texto(pid_);
  json snap = registro::estado(pid);

  // The last sheet of that exact name gives the columns.
  const json& man = snap["man"];
  const json* hojas = comun::miembro(man, "hojas");
  const json* cols = nullptr;
  bool encontrada = false;
  if (hojas && hojas->is_array())
    for (const json& h : *hojas) {
      const json* nombre = comun::miembro(h, "nombre");
      if (nombre && *nombre == hoja) {
        encontrada = true;
        cols = comun::miembro(h, "cols");
      }
    }
  if (!encontrada) return json{{"ok", false}, {"error", "hoja desconocida"}};

  const std::string nombre_hoja = hoja.is_string() ? hoja.get<std::string>() : comun::texto(hoja);
  if (!cols || !cols->is_array())
    throw comun::Fallo("La hoja " + nombre_hoja + " de la plantilla " + pid +
                             " no tiene columnas (cols).");
  std::vector<std::pair<std::string, std::string>> columnas;  // (k, tipo)
  for (const json& c : *cols) {
    const json* k = comun::miembro(c, "k");
    if (!k)
      throw comun::Fallo("Una columna de la hoja " + nombre_hoja + " de la plantilla " + pid +
                               " no tiene clave (k).");
    const json* tipo = comun::miembro(c, "tipo");
    columnas.emplace_back(k->is_string() ? k->get<std::string>() : comun::texto(*k),
                          tipo && tipo->is_string() ? tipo->get<std::string>() : std::string());
  }

  const std::string nombre = pid + "-" + comun::minusculas(nombre_hoja) + ".csv";
  if (nombre_peligroso(pid, false) || nombre_peligroso(nombre_hoja, true))
    return json{{"ok", false},
                {"error", "No se puede exportar la hoja \"" + nombre_hoja +
                              "\": su nombre no sirve como nombre de archivo (lleva /, \\, .. o "
                              "un carácter nulo)."}};

  // The whole file is built first, so that an unreadable number leaves no
  // half-written export behind.
  std::string csv = "\xEF\xBB\xBF";
  for (size_t i = 0; i < columnas.size(); ++i) csv += (i ? ";" : "") + comillas(columnas[i].first);
  csv += "\r\n";
  const json* filas = comun::miembro(snap["hojas"], nombre_hoja);
  if (filas && filas->is_array()) {
    size_t n = 0;
    for (const json& fila : *filas) {
      ++n;
      for (size_t i = 0; i < columnas.size(); ++i) {
        if (i) csv += ';';
        csv += campo(comun::miembro(fila, columnas[i].first), columnas[i].second, columnas[i].first, n);
      }
      csv += "\r\n";
    }
  }

  const std::string carpeta = carpeta_salida();
  const std::string ruta = comun::unir(carpeta, nombre);
  // A spreadsheet program that has the previous export open (LibreOffice marks
  // it with a lock file) would lose our file at its next save, or the user's.
  std::error_code ec;
  if (fs::exists(comun::ruta_fs(comun::unir(carpeta, ".~lock." + nombre + "#")), ec))
    throw std::runtime_error("El archivo " + nombre +
                             " está abierto en otro programa. Ciérralo y vuelve a exportar.");
  escribir_entero(ruta, csv);
  return json{{"ok", true}, {"ruta", ruta}};
}

}  // namespace app
