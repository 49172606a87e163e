#include "instalador/instalar.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
#include "comun/texto.h"
#include "instalador/apartar.h"
#include "instalador/archivos.h"
#include "instalador/base64.h"
#include "instalador/paquete.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"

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
// (".~lock.datos.xlsx#"): extracted, or made a folder, it would block every
// later save.
bool es_archivo_de_bloqueo(const std::string& nombre) {
  return nombre.rfind(".~lock.", 0) == 0 && nombre.back() == '#';
}

bool termina_en(const std::string& s, const std::string& fin) {
  return s.size() >= fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
}

// Whether two existing files or folders are one, by their identity (device
// and inode, or volume and file index).
bool mismo_nodo(const fs::path& a, const fs::path& b) {
  const comun::Identidad ia = comun::identidad(comun::texto_ruta(a)), ib = comun::identidad(comun::texto_ruta(b));
  return ia.existe && ib.existe && ia.disp == ib.disp && ia.nodo == ib.nodo;
}

// Whether two folders are the same one, by identity when both exist.
bool misma_carpeta(const fs::path& a, const fs::path& b) {
  const comun::Identidad ia = comun::identidad(comun::texto_ruta(a)), ib = comun::identidad(comun::texto_ruta(b));
  if (ia.existe && ib.existe) return ia.disp == ib.disp && ia.nodo == ib.nodo;
  return a.lexically_normal() == b.lexically_normal();
}

// Whether two paths name the same file: the same name in the same folder, the
// folder compared by identity when it exists (a link may lead to it another
// way). Only a name that matches costs a look at the disk, so that the check
// stays cheap for every entry of a large package.
bool misma_ruta(const fs::path& a, const fs::path& b) {
  const fs::path na = a.lexically_normal(), nb = b.lexically_normal();
  if (na == nb) return true;
  if (na.filename() != nb.filename()) return false;
  return mismo_nodo(na.parent_path(), nb.parent_path());
}

// True when `ruta` is a name the data store uses beside the workbook `libro`:
// the workbook's own name and every name that begins with it ("datos.xlsx.tmp"),
// and the copies it keeps beside it ("datos (cambios de fuera ...).xlsx").
bool nombre_del_almacen(const fs::path& ruta, const fs::path& libro) {
  if (ruta.parent_path() != libro.parent_path()) return false;
  const std::string n = comun::texto_ruta(ruta.filename()), l = comun::texto_ruta(libro.filename());
  if (n.compare(0, l.size(), l) == 0) return true;
  const std::string tronco = comun::texto_ruta(libro.stem()) + " (", ext = comun::texto_ruta(libro.extension());
  return n.size() > tronco.size() + ext.size() && n.compare(0, tronco.size(), tronco) == 0 && termina_en(n, ext);
}

// True when `ruta` is one of the folders that hold `libro`.
bool carpeta_de(const fs::path& ruta, const fs::path& libro) {
  for (fs::path p = libro.parent_path(); p.has_relative_path() && p != p.parent_path(); p = p.parent_path())
    if (p == ruta) return true;
  return false;
}

enum class Destino { extraer, libro, manifiesto, saltar };

// A path as the file system tells names apart: Windows takes a letter in
// either case as the same one ("Datos.xlsx" is the file "datos.xlsx"), so
// there names are compared in lower case.
fs::path comparable(const fs::path& p) {
#ifdef _WIN32
  return comun::ruta_fs(comun::minusculas(comun::texto_ruta(p)));
#else
  return p;
#endif
}

// What becomes of an entry whose output would be `destino` joined with `partes`.
// `libros` are the template's workbooks (lexically normal full paths, whether
// they exist or not). An entry whose path holds a lock-file name, a partial
// file's name, or a name the data store uses beside a workbook, at any depth,
// or that would be a file where a workbook's folder must be, is never extracted.
Destino destino_de(const fs::path& destino_dado, const std::vector<std::string>& partes,
                   const std::vector<fs::path>& libros_dados) {
  const fs::path destino = comparable(destino_dado);
  std::vector<fs::path> libros;
  for (const auto& l : libros_dados) libros.push_back(comparable(l));
  fs::path salida = destino.lexically_normal();
  for (size_t k = 0; k < partes.size(); ++k) {
    const std::string parte = comun::texto_ruta(comparable(comun::ruta_fs(partes[k])));
    if (es_archivo_de_bloqueo(parte) || termina_en(parte, ".cx-parcial")) return Destino::saltar;
    salida /= comun::ruta_fs(parte);
    const bool ultima = k + 1 == partes.size();
    for (const auto& l : libros) {
      if (ultima && misma_ruta(salida, l)) return Destino::libro;
      if (nombre_del_almacen(salida, l) || (ultima && carpeta_de(salida, l))) return Destino::saltar;
    }
  }
  if (misma_ruta(salida, destino / MANIFIESTO)) return Destino::manifiesto;
  return Destino::extraer;
}

fs::path salida_de(const std::string& destino, const std::vector<std::string>& partes) {
  fs::path salida = comun::ruta_fs(destino);
  for (const auto& p : partes) salida /= comun::ruta_fs(p);
  return salida;
}

void crear_carpeta(const fs::path& carpeta) {
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  if (ec) throw std::runtime_error(comun::explicar("No pude crear la carpeta " + comun::texto_ruta(carpeta), ec));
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
  return !ruta.empty() && fs::is_regular_file(comun::ruta_fs(ruta), ec);
}

bool existe(const fs::path& ruta) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(ruta, ec));
}

// One template of the package that will be installed.
struct Plan {
  std::string prefijo;  // its entries' common beginning
  std::string lugar;    // the prefix as the user reads it ("/" for the root)
  size_t indice = 0;    // its manifest's entry
  json man;             // its manifest, checked as the scan checks it
  std::string id;
};

// Reads and checks the manifest of every prefix. Skipped templates leave their
// warning in `avisos`. Throws for a manifest that is JSON but no object.
std::vector<Plan> planear(const Paquete& paq, const std::set<std::string>& prefijos, json& avisos) {
  const std::string manifiesto = MANIFIESTO;
  std::vector<Plan> planes;
  std::map<std::string, std::string> lugar_de_id;  // id -> where in the package it is installed from
  for (const auto& prefijo : prefijos) {
    Plan p;
    p.prefijo = prefijo;
    p.lugar = prefijo.empty() ? "/" : prefijo;
    while (paq.nombres[p.indice] != prefijo + manifiesto) ++p.indice;  // the first entry of that name
    std::string bytes, error;
    std::optional<json> man;
    if (leer_entrada(paq, p.indice, bytes, error)) man = comun::json_de_texto(bytes, error);
    if (!man) {
      avisos.push_back("manifiesto ilegible en " + p.lugar + " (" + error + ")");
      continue;
    }
    if (!man->is_object())
      throw std::runtime_error("El manifiesto " + prefijo + manifiesto + " del .zip no es un objeto JSON.");
    // Two folders of one package for the same template: the first one stays.
    std::string id = registro::id_de_manifiesto(*man);
    if (auto otro = lugar_de_id.find(id); !id.empty() && otro != lugar_de_id.end()) {
      avisos.push_back("el zip trae dos plantillas con el id " + id + ": instalé la de " + otro->second +
                       " y dejé la de " + p.lugar);
      continue;
    }
    const json* idv = comun::miembro(*man, "id");
    if (registro::sin_valor(idv)) {
      avisos.push_back("una plantilla del zip no tiene id");
      continue;
    }
    if (!idv->is_string() || !comun::nombre_simple(idv->get<std::string>())) {
      avisos.push_back("una plantilla del zip tiene un id que no sirve como nombre de carpeta: " +
                       comun::texto(*idv));
      continue;
    }
    // A template the launcher would not list is not installed at all.
    if (std::string f = registro::fallo_de_manifiesto(*man); !f.empty()) {
      avisos.push_back("la plantilla " + id + " del zip no se puede usar (" + f + ")");
      continue;
    }
    p.id = id;
    p.man = std::move(*man);
    lugar_de_id[id] = p.lugar;
    planes.push_back(std::move(p));
  }
  return planes;
}

bool del_plan(const Paquete& paq, size_t i, const Plan& p) {
  const std::string& n = paq.nombres[i];
  return n.compare(0, p.prefijo.size(), p.prefijo) == 0 && !n.empty() && n.back() != '/';
}

// "" when the package keeps within the bounds of paquete.h; otherwise why not.
std::string fuera_de_medida(const Paquete& paq, const std::vector<Plan>& planes) {
  std::uint64_t total = 0;
  for (const auto& p : planes) {
    for (size_t i = 0; i < paq.nombres.size(); ++i) {
      if (!del_plan(paq, i, p)) continue;
      if (std::string f = fallo_de_medida(paq, i); !f.empty()) return f;
      total += medida(paq, i).tam;
    }
  }
  if (total <= TAMANO_MAXIMO) return "";
  return "Ese .zip no se puede instalar: descomprimido ocuparía " + tamano_legible(total) +
         ", y una instalación no puede pasar de " + tamano_legible(TAMANO_MAXIMO) + ". No instalé nada.";
}

std::string nombre_de_tarjeta(const std::string& id, const json& man) {
  const json* n = comun::miembro(man, "nombre");
  return n ? comun::texto(*n) : id;
}

// The installed templates that the plans replace: those of the same id, and
// any other that lives in a destination folder. Rescans first.
std::vector<Reemplazo> lo_que_reemplaza(const std::vector<Plan>& planes, const std::string& plantillas) {
  registro::Candado c(registro::cerrojo());
  const registro::Catalogo& cat = registro::escanear();
  std::vector<Reemplazo> r;
  std::set<std::string> vistos;
  for (const auto& p : planes) {
    const std::string destino = comun::unir(plantillas, p.id);
    for (const auto& id : cat.orden) {
      const registro::Entrada& e = cat.por_id.at(id);
      if ((id == p.id || misma_carpeta(comun::ruta_fs(e.dir), comun::ruta_fs(destino))) && vistos.insert(id).second)
        r.push_back({id, nombre_de_tarjeta(id, *e.man)});
    }
  }
  return r;
}

// Extracts the template's entries that need no registry: everything but its
// manifest and its workbooks, whose entries are listed in `diferidas` for the
// last step. Files are flushed to disk together at the end.
void extraer_sin_registro(const Paquete& paq, const Plan& p, const std::string& destino,
                          const std::vector<fs::path>& libros, std::vector<std::pair<size_t, fs::path>>& diferidas) {
  crear_carpeta(comun::ruta_fs(destino));
  for (size_t i = 0; i < paq.nombres.size(); ++i) {
    if (!del_plan(paq, i, p) || i == p.indice) continue;
    auto partes = partes_seguras(paq.nombres[i].substr(p.prefijo.size()));
    if (partes.empty() || !es_archivo_comun(paq, i)) continue;  // links and special entries are never created
    Destino d = destino_de(comun::ruta_fs(destino), partes, libros);
    if (d == Destino::libro) diferidas.emplace_back(i, salida_de(destino, partes));
    if (d != Destino::extraer) continue;
    fs::path salida = salida_de(destino, partes);
    crear_carpeta(salida.parent_path());
    extraer_entrada(paq, i, comun::texto_ruta(salida), false);
  }
  sincronizar_disco(destino);
}

// Installs one planned template into `destino`. Returns its record for `puestas`.
json instalar_plantilla(const Paquete& paq, const Plan& p, const std::string& destino) {
  // The workbooks as the manifests name them now; the last step looks again
  // under the lock, so the two only serve to keep the entries off them.
  std::vector<fs::path> libros;
  for (const auto& l : {libro_instalado(destino), libro_del_paquete(p.man, destino)})
    if (!l.empty()) libros.push_back(comun::ruta_fs(l).lexically_normal());
  std::vector<std::pair<size_t, fs::path>> diferidas;
  try {
    extraer_sin_registro(paq, p, destino, libros, diferidas);
  } catch (const std::exception& e) {
    // Nothing of the template's workbooks or manifest was touched yet.
    std::string que = e.what();
    const std::string libro = libro_instalado(destino);
    if (!es_archivo(libro)) throw;
    throw std::runtime_error(que + (!que.empty() && que.back() == '.' ? " " : ". ") + "Tu libro está completo en " +
                             libro);
  }

  registro::Candado candado(registro::cerrojo());
  // The loaded states of what the template replaces are written (with the
  // manifest they were read with) and dropped: the next call reads the
  // workbook again with the new manifest.
  std::set<std::string> tocados{p.id};
  for (const auto& [id, e] : registro::PLANTILLAS.por_id)
    if (misma_carpeta(comun::ruta_fs(e.dir), comun::ruta_fs(destino))) tocados.insert(id);
  for (const auto& id : tocados) {
    if (!registro::ESTADOS.count(id)) continue;
    // First in line with the workbook on disk, as every operation does: a
    // version saved in a spreadsheet program meanwhile is read in, not
    // written over.
    try {
      registro::cargar(id);
    } catch (const std::exception&) {
      // Changed outside and unreadable: the store writes nothing over it and
      // keeps the state in memory, which soltar then leaves in place.
    }
    registro::soltar(id);
  }

  // The user's workbook is the one the installed manifest names; it stays the
  // data, carried to the name the package's manifest gives when that differs.
  // A file already at that name is set aside with it and stays aside.
  const std::string instalado = libro_instalado(destino);
  const std::string nuevo = libro_del_paquete(p.man, destino);
  std::vector<std::string> existentes;
  for (const auto& l : {instalado, nuevo})
    if (es_archivo(l) && (existentes.empty() || existentes.front() != l)) existentes.push_back(l);
  std::optional<Llevar> llevar;
  if (!nuevo.empty() && nuevo != instalado && es_archivo(instalado)) llevar = Llevar{instalado, nuevo};

  // Set aside and recorded before anything changes, so that a start after a
  // crash finds them (recuperar_instalaciones).
  std::optional<Apartado> ap = apartar(p.id, destino, existentes, llevar);
  try {
    if (llevar) {
      crear_carpeta(comun::ruta_fs(nuevo).parent_path());
      poner_en_su_sitio(instalado, nuevo, ap->libros.front().modo);
    }
    // A package's workbook goes only where no workbook is; a later entry of
    // the same name replaces an earlier one, as for every other file.
    std::set<fs::path> libres;
    for (const auto& [i, salida] : diferidas)
      if (!existe(salida)) libres.insert(salida);
    for (const auto& [i, salida] : diferidas) {
      if (!libres.count(salida)) continue;
      crear_carpeta(salida.parent_path());
      extraer_entrada(paq, i, comun::texto_ruta(salida));
    }
    extraer_entrada(paq, p.indice, comun::unir(destino, MANIFIESTO));
  } catch (const std::exception& e) {
    // Whatever was extracted stays; the user's workbook is checked and put back
    // if it is missing, and the message says where it is.
    if (!ap) throw;
    Final f = terminar(*ap);
    std::string donde;
    for (const auto& x : f.fallos) donde += "; " + x;
    std::string que = e.what();
    if (f.fallos.empty())
      donde = (!que.empty() && que.back() == '.' ? " " : ". ") + std::string("Tu libro está completo en ") +
              ap->libros.front().ruta;
    throw std::runtime_error(que + donde);
  }
  std::string aparte;
  if (ap) {
    Final f = terminar(*ap);
    if (!f.fallos.empty()) {
      std::string todos;
      for (const auto& x : f.fallos) todos += (todos.empty() ? "" : "; ") + x;
      throw std::runtime_error("La plantilla " + p.id + " quedó instalada, pero " + todos);
    }
    // The only copy no workbook matches is that of the file the user's
    // workbook was carried over.
    if (!f.conservados.empty()) aparte = f.conservados.front();
  }
  // The catalogue follows the manifest before the lock goes, so that no call
  // meets the new manifest with the old entry.
  registro::escanear();

  json r;
  r["id"] = p.id;
  const json* nombre = comun::miembro(p.man, "nombre");
  r["nombre"] = nombre ? *nombre : json(p.id);
  r["actualizada"] = ap.has_value();
  if (!aparte.empty()) r["aparte"] = aparte;
  return r;
}

std::mutex& una_instalacion() {
  static std::mutex m;
  return m;
}

}  // namespace

json instalar(const json& ruta_zip, const Confirmar& confirmar) {
  // Two installs at once would extract into the same folders.
  std::lock_guard<std::mutex> turno(una_instalacion());
  std::string ruta = ruta_zip.is_string() ? ruta_zip.get<std::string>() : "";
  std::error_code ec;
  if (ruta.empty() || !fs::exists(comun::ruta_fs(ruta), ec)) return fallo("No encuentro ese archivo.");
  auto paq = abrir_paquete(ruta);
  if (!paq) return fallo("Ese archivo no es un .zip válido.");
  if (paq->total > ENTRADAS_MAXIMAS)
    return fallo("Ese .zip no se puede instalar: trae " + std::to_string(paq->total) +
                 " archivos, y una instalación no puede pasar de " + std::to_string(ENTRADAS_MAXIMAS) +
                 ". No instalé nada.");

  const std::string manifiesto = MANIFIESTO;
  std::set<std::string> prefijos;  // UTF-8 bytes sort by code point
  for (const auto& n : paq->nombres)
    if (termina_en(n, manifiesto)) prefijos.insert(n.substr(0, n.size() - manifiesto.size()));
  if (prefijos.empty()) return fallo("Ese .zip no trae ninguna plantilla de Cuadrix.");

  json puestas = json::array();
  json avisos = json::array();
  std::vector<Plan> planes = planear(*paq, prefijos, avisos);
  if (std::string f = fuera_de_medida(*paq, planes); !f.empty()) return fallo(f);
  if (!planes.empty()) {
    const std::string plantillas = registro::carpeta_plantillas();
    std::vector<Reemplazo> reemplazos = lo_que_reemplaza(planes, plantillas);
    // Asked with no lock held: the other calls go on while the user decides.
    if (confirmar && !reemplazos.empty() && !confirmar(reemplazos)) return {{"ok", false}, {"cancelado", true}};
    for (const auto& p : planes) puestas.push_back(instalar_plantilla(*paq, p, comun::unir(plantillas, p.id)));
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

json instalar_desde_base64(const json& nombre, const json& datos, const Confirmar& confirmar) {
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
      fs::remove(comun::ruta_fs(ruta), ec);
    }
  } borrar{ruta};
  escribir_nuevo(ruta, *bytes);
  bytes.reset();  // the package is on disk now; do not hold it twice
  return instalar(json(ruta), confirmar);
}

}  // namespace instalador
