#include "instalador/instalar.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "comun/json_estricto.h"
#include "comun/rutas.h"
#include "comun/texto.h"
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

// Copies every file entry under `prefijo` into `destino`, in archive order.
void extraer(const Paquete& paq, const std::string& prefijo, const std::string& destino) {
  for (size_t i = 0; i < paq.nombres.size(); ++i) {
    const std::string& nombre = paq.nombres[i];
    if (nombre.compare(0, prefijo.size(), prefijo) != 0) continue;
    auto partes = partes_seguras(nombre.substr(prefijo.size()));
    if (partes.empty()) continue;
    if (!es_archivo_comun(paq, i)) continue;  // links and special entries are never created
    fs::path salida = destino;
    for (const auto& p : partes) salida /= p;
    std::error_code ec;
    fs::create_directories(salida.parent_path(), ec);
    if (ec) throw std::runtime_error("No pude crear la carpeta " + salida.parent_path().string() + ": " + ec.message());
    extraer_entrada(paq, i, salida.string());
  }
}

// Installs the template whose manifest is `man` into the templates folder.
// Returns its record for `puestas`, or nothing with a warning in `aviso`.
std::optional<json> instalar_plantilla(const Paquete& paq, const std::string& prefijo, const json& man,
                                       std::string& aviso) {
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
  const std::string destino = comun::unir(registro::carpeta_plantillas(), id);

  // The installed workbook is set aside before the package can replace it.
  const json* xv = comun::miembro(man, "xlsx");
  std::string libro = xv && xv->is_string() ? xv->get<std::string>() : "datos.xlsx";
  std::string ruta_libro, guardado;
  std::error_code ec;
  if (comun::ruta_relativa(libro)) {
    ruta_libro = comun::unir(destino, libro);
    if (fs::is_regular_file(ruta_libro, ec)) {
      guardado = comun::unir(comun::carpeta_temporal(), "cx_" + id + "_" + comun::ultimo_componente(libro));
      copiar_con_fecha(ruta_libro, guardado, true);
    }
  }

  auto devolver_libro = [&] {
    copiar_con_fecha(guardado, ruta_libro, false);
    fs::remove(guardado, ec);
  };
  try {
    fs::create_directories(destino, ec);
    if (ec) throw std::runtime_error("No pude crear la carpeta " + destino + ": " + ec.message());
    extraer(paq, prefijo, destino);
    if (!guardado.empty()) devolver_libro();
  } catch (const std::exception& e) {
    // The user's workbook goes back before the failure is reported; if even that
    // fails, the kept copy stays where it is and the message says where.
    if (!guardado.empty()) {
      try {
        devolver_libro();
      } catch (const std::exception&) {
        throw std::runtime_error(std::string(e.what()) + ". Tu libro anterior quedó guardado en " + guardado);
      }
    }
    throw;
  }

  json r;
  r["id"] = id;
  const json* nombre = comun::miembro(man, "nombre");
  r["nombre"] = nombre ? *nombre : json(id);
  r["actualizada"] = !guardado.empty();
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
    std::string aviso;
    if (auto puesta = instalar_plantilla(*paq, prefijo, *man, aviso))
      puestas.push_back(std::move(*puesta));
    else
      avisos.push_back(aviso);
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
