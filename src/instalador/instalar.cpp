#include "instalador/instalar.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "comun/errores.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/texto.h"
#include "instalador/apartar.h"
#include "instalador/archivos.h"
#include "instalador/base64.h"
#include "instalador/paquete.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace fs = std::filesystem;

namespace instalador {

namespace {

json fallo(const std::string& error) {
  json r;
  r["ok"] = false;
  r["error"] = error;
  return r;
}

bool es_unidad(const std::string& parte) {
  return parte.size() >= 2 && std::isalpha(static_cast<unsigned char>(parte[0])) && parte[1] == ':';
}

// The parts of an entry's path inside its template, or nothing when the entry
// must not be extracted: a folder entry, an empty path, or a path that could
// lead outside the destination (a ".." part or a drive, with both / and \ taken
// as separators, as Windows takes them).
std::vector<std::string> partes_seguras(const std::string& rel) {
  if (rel.empty() || rel.back() == '/' || rel.back() == '\\') return {};
  std::vector<std::string> r;
  for (auto& p : comun::partes(rel)) {
    if (p == ".." || es_unidad(p)) return {};
    if (p != ".") r.push_back(std::move(p));
  }
  return r;
}

// A lock file that a spreadsheet program keeps beside an open workbook
// (".~lock.datos.xlsx#"): extracted, it would block every later save.
bool es_archivo_de_bloqueo(const std::string& nombre) {
  return nombre.rfind(".~lock.", 0) == 0 && nombre.back() == '#';
}

bool misma_ruta(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ea, eb;
  auto ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// Copies every file entry under `prefijo` into `destino`, in archive order,
// with the template's manifest (entry `manifiesto`) last, so that the template
// changes only once its other files are in place. Entries that would land on
// a path of `protegidas` (the user's workbooks) or on the manifest (a second
// manifest entry for the same folder) are left out, as are lock files.
void extraer(const Paquete& paq, const std::string& prefijo, const std::string& destino, size_t manifiesto,
             const std::vector<std::string>& protegidas) {
  const fs::path ruta_manifiesto = fs::path(destino) / MANIFIESTO;
  auto uno = [&](size_t i) {
    const std::string& nombre = paq.nombres[i];
    if (nombre.compare(0, prefijo.size(), prefijo) != 0) return;
    auto partes = partes_seguras(nombre.substr(prefijo.size()));
    if (partes.empty() || es_archivo_de_bloqueo(partes.back())) return;
    if (!es_archivo_comun(paq, i)) return;  // links and special entries are never created
    fs::path salida = destino;
    for (const auto& p : partes) salida /= p;
    if (i != manifiesto && misma_ruta(salida, ruta_manifiesto)) return;
    for (const auto& p : protegidas)
      if (misma_ruta(salida, p)) return;
    std::error_code ec;
    fs::create_directories(salida.parent_path(), ec);
    if (ec) throw std::runtime_error(comun::explicar("No pude crear la carpeta " + salida.parent_path().string(), ec));
    extraer_entrada(paq, i, salida.string());
  };
  for (size_t i = 0; i < paq.nombres.size(); ++i)
    if (i != manifiesto) uno(i);
  uno(manifiesto);
}

// The workbook a manifest names inside `destino`: its `xlsx`, "datos.xlsx"
// without the key, "" when it names none.
std::string libro_del_paquete(const json& man, const std::string& destino) {
  const json* xv = comun::miembro(man, "xlsx");
  if (!xv) return comun::unir(destino, "datos.xlsx");
  const std::string& nombre = xv->get_ref<const std::string&>();  // checked as the scan checks it
  return nombre.empty() ? "" : comun::unir(destino, nombre);
}

bool es_archivo(const std::string& ruta) {
  std::error_code ec;
  return !ruta.empty() && fs::is_regular_file(ruta, ec);
}

// Installs the template whose manifest is entry `indice` (parsed: `man`) into the
// templates folder. Returns its record for `puestas`, or nothing with a warning in `aviso`.
std::optional<json> instalar_plantilla(const Paquete& paq, const std::string& prefijo, size_t indice,
                                       const json& man, std::string& aviso) {
  const json* idv = comun::miembro(man, "id");
  if (registro::sin_valor(idv)) {
    aviso = "una plantilla del zip no tiene id";
    return std::nullopt;
  }
  if (!idv->is_string() || !comun::nombre_simple(idv->get<std::string>())) {
    aviso = "una plantilla del zip tiene un id que no sirve como nombre de carpeta: " + comun::texto(*idv);
    return std::nullopt;
  }
  const std::string id = idv->get<std::string>();
  // A template the launcher would not list is not installed at all.
  if (std::string f = registro::fallo_de_manifiesto(man); !f.empty()) {
    aviso = "la plantilla " + id + " del zip no se puede usar (" + f + ")";
    return std::nullopt;
  }
  const std::string destino = comun::unir(registro::carpeta_plantillas(), id);

  // The user's workbook is the one the installed manifest names; the one the
  // package's manifest names is kept as well. No entry of the package replaces
  // either. A workbook under a new name starts as a copy of the user's.
  const std::string instalado = libro_instalado(destino);
  const std::string nuevo = libro_del_paquete(man, destino);
  std::vector<std::string> libros;
  for (const auto& l : {instalado, nuevo})
    if (es_archivo(l) && (libros.empty() || libros.front() != l)) libros.push_back(l);
  std::optional<Llevar> llevar;
  std::error_code ec_nuevo;
  if (!nuevo.empty() && nuevo != instalado && es_archivo(instalado) &&
      !fs::exists(fs::symlink_status(nuevo, ec_nuevo)))
    llevar = Llevar{instalado, nuevo};
  std::vector<std::string> protegidas = libros;
  if (llevar) protegidas.push_back(nuevo);

  // Set aside and recorded before anything changes, so that a start after a
  // crash finds them (recuperar_instalaciones).
  std::optional<Apartado> ap = apartar(id, destino, libros, llevar);
  try {
    std::error_code ec;
    fs::create_directories(destino, ec);
    if (ec) throw std::runtime_error(comun::explicar("No pude crear la carpeta " + destino, ec));
    if (llevar) {
      fs::create_directories(fs::path(nuevo).parent_path(), ec);
      poner_en_su_sitio(instalado, nuevo, ap->libros.front().modo);
    }
    extraer(paq, prefijo, destino, indice, protegidas);
  } catch (const std::exception& e) {
    // Whatever was extracted stays; the user's workbook is checked and put back
    // if it is missing, and the message says where it is.
    if (!ap) throw;
    Final f = terminar(*ap);
    std::string donde;
    for (const auto& x : f.fallos) donde += "; " + x;
    std::string que = e.what();
    if (f.fallos.empty()) donde = (!que.empty() && que.back() == '.' ? " " : ". ") + std::string("Tu libro está completo en ") +
                                  ap->libros.front().ruta;
    throw std::runtime_error(que + donde);
  }
  if (ap) {
    Final f = terminar(*ap);
    if (!f.fallos.empty()) {
      std::string todos;
      for (const auto& x : f.fallos) todos += (todos.empty() ? "" : "; ") + x;
      throw std::runtime_error("La plantilla " + id + " quedó instalada, pero " + todos);
    }
  }

  json r;
  r["id"] = id;
  const json* nombre = comun::miembro(man, "nombre");
  r["nombre"] = nombre ? *nombre : json(id);
  r["actualizada"] = ap.has_value();
  return r;
}

}  // namespace

json instalar(const json& ruta_zip) {
  registro::Candado candado(registro::cerrojo());
  std::string ruta = ruta_zip.is_string() ? ruta_zip.get<std::string>() : "";
  std::error_code ec;
  if (ruta.empty() || !fs::exists(ruta, ec)) return fallo("No encuentro ese archivo.");
  auto paq = abrir_paquete(ruta);
  if (!paq) return fallo("Ese archivo no es un .zip válido.");

  const std::string manifiesto = MANIFIESTO;
  std::set<std::string> prefijos;  // UTF-8 bytes sort by code point
  for (const auto& n : paq->nombres)
    if (n.size() >= manifiesto.size() && n.compare(n.size() - manifiesto.size(), manifiesto.size(), manifiesto) == 0)
      prefijos.insert(n.substr(0, n.size() - manifiesto.size()));
  if (prefijos.empty()) return fallo("Ese .zip no trae ninguna plantilla de Cuadrix.");

  json puestas = json::array();
  json avisos = json::array();
  std::map<std::string, std::string> lugar_de_id;  // id -> where in the package it was installed from
  for (const auto& prefijo : prefijos) {
    const std::string lugar = prefijo.empty() ? "/" : prefijo;
    size_t i = 0;
    while (paq->nombres[i] != prefijo + manifiesto) ++i;  // the first entry of that name
    std::string bytes, error;
    std::optional<json> man;
    if (leer_entrada(*paq, i, bytes, error)) man = comun::json_de_texto(bytes, error);
    if (!man) {
      avisos.push_back("manifiesto ilegible en " + lugar + " (" + error + ")");
      continue;
    }
    if (!man->is_object())
      throw std::runtime_error("El manifiesto " + prefijo + manifiesto + " del .zip no es un objeto JSON.");
    // Two folders of one package for the same template: the first one installed stays.
    std::string id = registro::id_de_manifiesto(*man);
    if (auto otro = lugar_de_id.find(id); !id.empty() && otro != lugar_de_id.end()) {
      avisos.push_back("el zip trae dos plantillas con el id " + id + ": instalé la de " + otro->second +
                       " y dejé la de " + lugar);
      continue;
    }
    std::string aviso;
    if (auto puesta = instalar_plantilla(*paq, prefijo, i, *man, aviso)) {
      lugar_de_id[id] = lugar;
      puestas.push_back(std::move(*puesta));
    } else {
      avisos.push_back(aviso);
    }
  }
  paq.reset();
  registro::escanear();

  if (puestas.empty()) {
    std::string todos;
    for (const auto& a : avisos) todos += (todos.empty() ? "" : "; ") + a.get<std::string>();
    return fallo(todos);
  }
  json r;
  r["ok"] = true;
  r["puestas"] = std::move(puestas);
  r["avisos"] = std::move(avisos);
  return r;
}

std::string _ruta_soltado(const json& nombre) {
  std::string ultimo = comun::ultimo_componente(nombre.is_string() ? nombre.get<std::string>() : "");
  if (ultimo.empty()) ultimo = "plantilla.zip";
  return comun::unir(comun::carpeta_temporal(), "cuadrix_" + ultimo);
}

json instalar_desde_base64(const json& nombre, const json& datos) {
  registro::Candado candado(registro::cerrojo());
  if (!datos.is_string()) return fallo("No pude leer el archivo (no llegó el contenido como texto).");
  std::string_view texto = datos.get_ref<const std::string&>();
  if (auto coma = texto.find(','); coma != std::string_view::npos) texto.remove_prefix(coma + 1);
  std::string error;
  auto bytes = decodificar_base64(texto, error);
  if (!bytes) return fallo("No pude leer el archivo (" + error + ").");
  std::string ruta = _ruta_soltado(nombre);
  struct Borrar {  // whatever happens from here on, the file goes
    std::string ruta;
    ~Borrar() {
      std::error_code ec;
      fs::remove(ruta, ec);
    }
  } borrar{ruta};
  escribir_nuevo(ruta, *bytes);
  bytes.reset();  // the package is on disk now; do not hold it twice
  return instalar(json(ruta));
}

}  // namespace instalador
