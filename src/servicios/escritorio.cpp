/*
 * Opens links, folders and workbooks through the platform layer and answers the page in JSON. The
 * platform calls report failure as text, empty on success, and respuesta() turns that into the
 * answer. Functions that need a path copy it under the registry lock and release the lock before
 * calling the desktop, so a slow desktop does not hold up the registry. Most also turn exceptions
 * into an error answer; abrir_carpeta() lets them through.
 */
#include "servicios/escritorio.h"

#include <exception>
#include <filesystem>

#include "servicios/exportar.h"
#include "plataforma/plataforma.h"
#include "comun/archivo.h"
#include "comun/rutas.h"
#include "comun/texto.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"

namespace app {

namespace {

json respuesta(const std::string& error) {
  if (error.empty()) return {{"ok", true}};
  return {{"ok", false}, {"error", error}};
}

}  // namespace

bool enlace_externo(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("mailto:", 0) == 0;
}

json abrir_url(const json& url) {
  std::string u = comun::texto(url);
  if (!enlace_externo(u)) return respuesta("Enlace no permitido.");
  // What the desktop does with an allowed link is not examined.
  plataforma::abrir_uri(u);
  return respuesta("");
}

json copiar(const json& texto) { return respuesta(plataforma::copiar(comun::texto(texto))); }

json abrir_carpeta_plantillas() {
  try {
    std::string carpeta;
    {
      registro::Candado c(registro::cerrojo());
      carpeta = registro::carpeta_plantillas();
    }
    return respuesta(plataforma::abrir_uri(comun::uri_de_archivo(carpeta)));
  } catch (const std::exception& e) {
    return respuesta(e.what());
  }
}

json abrir_respaldos() {
  try {
    std::string carpeta;
    {
      registro::Candado c(registro::cerrojo());
      carpeta = comun::unir(registro::base(), "Respaldos");
    }
    std::error_code ec;
    std::filesystem::create_directories(comun::ruta_fs(carpeta), ec);
    // Checked apart from the creation, so a folder that was already there passes.
    if (!std::filesystem::is_directory(comun::ruta_fs(carpeta), ec))
      return respuesta("No pude crear la carpeta de respaldos " + carpeta);
    return respuesta(plataforma::abrir_uri(comun::uri_de_archivo(carpeta)));
  } catch (const std::exception& e) {
    return respuesta(e.what());
  }
}

json abrir_libro(const json& pid) {
  try {
    std::string id = comun::texto(pid), xlsx;
    {
      registro::Candado c(registro::cerrojo());
      const registro::Entrada* e = registro::PLANTILLAS.buscar(id);
      if (!e) return respuesta("'" + id + "'");
      // Copied because the entry pointer is used only while the lock is held.
      xlsx = e->xlsx;
    }
    return respuesta(plataforma::abrir_uri(comun::uri_de_archivo(xlsx)));
  } catch (const std::exception& e) {
    return respuesta(e.what());
  }
}

json abrir_carpeta() {
  std::string ruta;
  {
    registro::Candado c(registro::cerrojo());
    ruta = carpeta_salida();
  }
  if (!plataforma::abrir_uri(comun::uri_de_archivo(ruta)).empty()) {
    // No file manager: the browser shows the folder from its plain address.
    std::string u = ruta;
    for (auto& ch : u)
      if (ch == '\\') ch = '/';
    plataforma::abrir_en_navegador(u.rfind('/', 0) == 0 ? "file://" + u : "file:///" + u);
  }
  return {{"ok", true}, {"ruta", ruta}};
}

}  // namespace app
