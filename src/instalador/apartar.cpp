#include "instalador/apartar.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/json.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
#include "comun/texto.h"
#include "instalador/archivos.h"
#include "instalador/disco.h"
#include "registro/catalogo.h"
#include "registro/respaldos.h"

namespace fs = std::filesystem;

namespace instalador {

namespace {

const char* const PREFIJO_REGISTRO = ".instalacion ";
const char* const PARCIAL_REGISTRO = ".instalacion.cx-parcial-";

std::string ahora_local() {
  std::tm tm = hora_local(std::time(nullptr));
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H.%M.%S", &tm);
  return buf;
}

bool existe(const std::string& ruta) {
  return comun::estado(ruta, false).existe;  // a link counts, even a broken one
}

// Creates an empty file in `carpeta` under the first free name among
// nombre(1), nombre(2), ... and returns its path; an existing file is never reused.
template <class Nombre>
std::string reservar(const std::string& carpeta, Nombre nombre) {
  for (int n = 1; n <= 10000; ++n) {
    std::string ruta = comun::unir(carpeta, nombre(n));
    int fd = comun::abrir(ruta, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return ruta;
    }
    const int err = errno;
    if (err != EEXIST) throw std::runtime_error(comun::explicar("No pude apartar tu libro en " + ruta, err));
  }
  throw std::runtime_error("No pude apartar tu libro en " + carpeta + ": demasiadas copias con el mismo nombre");
}

std::string con_contador(const std::string& nombre, int n) {
  return n == 1 ? nombre : nombre + " (" + std::to_string(n) + ")";
}

json a_json(const Apartado& ap) {
  json libros = json::array();
  for (const auto& l : ap.libros) {
    json o;
    o["ruta"] = l.ruta;
    o["apartado"] = l.apartado;
    o["modo"] = l.modo;
    if (!l.desde.empty()) o["desde"] = l.desde;
    libros.push_back(std::move(o));
  }
  json r;
  r["id"] = ap.id;
  r["carpeta"] = ap.carpeta;
  r["libros"] = std::move(libros);
  return r;
}

// True when `ruta` is a plain absolute path strictly inside `carpeta`.
bool dentro_de(const std::string& ruta, const std::string& carpeta) {
  fs::path r = comun::ruta_fs(ruta);
  if (!r.is_absolute()) return false;
  for (const auto& p : r)
    if (p == "..") return false;
  auto rel = r.lexically_normal().lexically_relative(comun::ruta_fs(carpeta).lexically_normal());
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// A record read back, with every path where an install of this program puts it:
// workbooks inside the templates folder, copies inside the backups folder.
std::optional<Apartado> leer_registro(const std::string& ruta, std::string& error) {
  auto j = comun::leer_json(ruta, error);
  if (!j) return std::nullopt;
  try {
    Apartado ap;
    ap.registro = ruta;
    ap.id = j->at("id").get<std::string>();
    ap.carpeta = j->at("carpeta").get<std::string>();
    std::string plantillas = registro::carpeta_plantillas();
    std::string respaldos = comun::unir(registro::base(), "Respaldos");
    if (!dentro_de(ap.carpeta, plantillas)) throw std::runtime_error("carpeta fuera de Plantillas");
    for (const auto& o : j->at("libros")) {
      LibroApartado l;
      l.ruta = o.at("ruta").get<std::string>();
      l.apartado = o.at("apartado").get<std::string>();
      l.modo = o.at("modo").get<unsigned>();
      if (o.contains("desde")) l.desde = o.at("desde").get<std::string>();
      if (!dentro_de(l.ruta, ap.carpeta) || !dentro_de(l.apartado, respaldos) ||
          (!l.desde.empty() && !dentro_de(l.desde, ap.carpeta)))
        throw std::runtime_error("ruta fuera de su carpeta");
      ap.libros.push_back(std::move(l));
    }
    return ap;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Removes the half-written files (".cx-parcial") that a cut-short install left
// in a template's folder; links are not followed.
void quitar_parciales(const std::string& carpeta) {
  std::error_code ec;
  std::vector<fs::path> parciales;
  for (fs::recursive_directory_iterator it(comun::ruta_fs(carpeta), ec), fin; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = comun::texto_ruta(it->path().filename());
    const std::string sufijo = ".cx-parcial";
    if (nombre.size() > sufijo.size() && nombre.compare(nombre.size() - sufijo.size(), sufijo.size(), sufijo) == 0 &&
        it->is_regular_file(ec) && !it->is_symlink(ec))
      parciales.push_back(it->path());
  }
  for (const auto& p : parciales) fs::remove(p, ec);
}

}  // namespace

std::string libro_instalado(const std::string& carpeta) {
  std::string error;
  auto man = comun::leer_json(comun::unir(carpeta, "plantilla.json"), error);
  if (man && man->is_object()) {
    const json* x = comun::miembro(*man, "xlsx");
    if (x && x->is_string()) {
      const std::string& nombre = x->get_ref<const std::string&>();
      if (nombre.empty()) return "";
      if (comun::ruta_relativa(nombre)) return comun::unir(carpeta, nombre);
    }
  }
  return comun::unir(carpeta, "datos.xlsx");
}

std::optional<Apartado> apartar(const std::string& id, const std::string& carpeta,
                                const std::vector<std::string>& libros, const std::optional<Llevar>& llevar) {
  Apartado ap;
  ap.id = id;
  ap.carpeta = carpeta;
  bool alguno = false;
  for (const auto& ruta : libros) alguno = alguno || comun::estado(ruta).archivo;
  if (!alguno) return std::nullopt;
  std::string respaldos = registro::carpeta_respaldos(id);
  std::string sello = ahora_local();
  try {
    for (const auto& ruta : libros) {
      const comun::Estado st = comun::estado(ruta);
      if (!st.archivo) continue;
      LibroApartado l;
      l.ruta = ruta;
      l.modo = st.permisos;  // 0 on Windows, which keeps no mode to give back
      std::string nombre = comun::texto_ruta(comun::ruta_fs(ruta).filename());
      l.apartado = reservar(respaldos, [&](int n) { return con_contador("apartado-" + sello, n) + "-" + nombre; });
      ap.libros.push_back(l);  // listed at once, so that a failed copy is removed below
      copiar_con_fecha(ruta, l.apartado, false);
      registro::respaldar(id, ruta);
    }
    if (ap.libros.empty()) return std::nullopt;
    if (llevar) {
      for (size_t i = 0, n = ap.libros.size(); i < n; ++i)
        if (ap.libros[i].ruta == llevar->desde) {
          LibroApartado l = ap.libros[i];
          ap.libros.push_back({llevar->hacia, l.apartado, l.modo, l.ruta});
        }
    }
    // The record is written whole under a private name and then given its own
    // (a second link, or a rename that replaces nothing): a record is either
    // complete or absent.
    std::string parcial = comun::unir(respaldos, PARCIAL_REGISTRO + std::to_string(comun::numero_de_proceso()));
    escribir_nuevo(parcial, a_json(ap).dump(2) + "\n");
    for (int n = 1;; ++n) {
      ap.registro = comun::unir(respaldos, PREFIJO_REGISTRO + con_contador(sello, n) + ".json");
      const int e = publicar(parcial, ap.registro);
      if (e == 0) break;
      if (e != EEXIST || n > 10000) {
        comun::quitar(parcial);
        ap.registro.clear();
        throw std::runtime_error(comun::explicar("No pude apartar tu libro en " + respaldos, e));
      }
    }
    comun::quitar(parcial);  // gone already where it was renamed
    sincronizar_carpeta(respaldos);
  } catch (...) {
    std::set<std::string> hechos;
    for (const auto& l : ap.libros)
      if (hechos.insert(l.apartado).second) comun::quitar(l.apartado);
    throw;
  }
  return ap;
}

Final terminar(const Apartado& ap) {
  Final f;
  std::string actual = libro_instalado(ap.carpeta);
  for (const auto& l : ap.libros) {
    // A workbook carried to a name that the installed manifest does not use (the
    // install stopped before its manifest came) would later pass for the user's
    // workbook under that name: it goes while it is still a plain copy.
    if (!l.desde.empty() && l.ruta != actual && existe(l.ruta) && mismos_bytes(l.ruta, l.desde))
      comun::quitar(l.ruta);
  }
  for (const auto& l : ap.libros) {
    if (existe(l.ruta) || (!l.desde.empty() && l.ruta != actual)) continue;
    try {
      std::error_code ec;
      fs::create_directories(comun::ruta_fs(l.ruta).parent_path(), ec);
      poner_en_su_sitio(l.apartado, l.ruta, l.modo);
      f.devueltos.push_back(l.ruta);
    } catch (const std::exception& e) {
      f.fallos.push_back("no pude devolver tu libro a " + l.ruta + " (" + e.what() + "); quedó guardado en " +
                         l.apartado);
    }
  }
  if (!f.fallos.empty()) return f;
  // A copy goes once a workbook in place holds the same bytes; one that no
  // workbook matches (changed since, or replaced) stays for the user to see.
  std::set<std::string> iguales, todas;
  for (const auto& l : ap.libros) {
    todas.insert(l.apartado);
    if (mismos_bytes(l.ruta, l.apartado)) iguales.insert(l.apartado);
  }
  for (const auto& a : todas) {
    if (iguales.count(a))
      comun::quitar(a);
    else
      f.conservados.push_back(a);
  }
  if (!ap.registro.empty()) {
    comun::quitar(ap.registro);
    sincronizar_carpeta(comun::texto_ruta(comun::ruta_fs(ap.registro).parent_path()));
  }
  return f;
}

std::vector<std::string> recuperar_instalaciones() {
  std::vector<std::string> lineas;
  // An install extracts a template's files before it records anything (its
  // workbooks are not touched until then): one cut short there leaves only
  // its half-written files behind.
  {
    std::error_code ec;
    std::string plantillas = comun::unir(registro::base(), "Plantillas");
    if (fs::is_directory(comun::ruta_fs(plantillas), ec)) quitar_parciales(plantillas);
  }
  std::string respaldos = comun::unir(registro::base(), "Respaldos");
  std::error_code ec;
  if (!fs::is_directory(comun::ruta_fs(respaldos), ec)) return lineas;
  std::set<std::string> registros;  // in name order, so that older installs finish first
  for (const auto& d : fs::directory_iterator(comun::ruta_fs(respaldos), ec)) {
    if (!d.is_directory(ec) || d.is_symlink(ec)) continue;
    for (const auto& e : fs::directory_iterator(d.path(), ec)) {
      std::string nombre = comun::texto_ruta(e.path().filename());
      if (nombre.rfind(PREFIJO_REGISTRO, 0) == 0 && e.path().extension() == ".json" && e.is_regular_file(ec))
        registros.insert(comun::texto_ruta(e.path()));
      else if (nombre.rfind(PARCIAL_REGISTRO, 0) == 0)
        comun::quitar(comun::texto_ruta(e.path()));  // a record cut while written: its install never began
    }
  }
  for (const auto& ruta : registros) {
    std::string error, linea;
    auto ap = leer_registro(ruta, error);
    if (!ap) {
      linea = "No pude leer el registro de una instalación interrumpida " + ruta + ": " + error;
    } else {
      Final f = terminar(*ap);
      if (f.fallos.empty()) quitar_parciales(ap->carpeta);
      linea = "Instalación interrumpida de " + ap->id + ": ";
      if (!f.fallos.empty()) {
        for (size_t i = 0; i < f.fallos.size(); ++i) linea += (i ? "; " : "") + f.fallos[i];
      } else if (!f.devueltos.empty()) {
        linea += "devolví tu libro a ";
        for (size_t i = 0; i < f.devueltos.size(); ++i) linea += (i ? ", " : "") + f.devueltos[i];
      } else {
        std::string libro = libro_instalado(ap->carpeta);
        linea += "tu libro está completo en " + (existe(libro) ? libro : ap->libros.front().ruta);
      }
      for (const auto& c : f.conservados) linea += "; la copia que aparté antes de instalar sigue en " + c;
      linea += ".";
    }
    std::printf("%s\n", linea.c_str());
    lineas.push_back(std::move(linea));
  }
  std::fflush(stdout);
  return lineas;
}

}  // namespace instalador
