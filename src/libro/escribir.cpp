// Writing the whole workbook (escribir): data sheets, Config and the Panel,
// saved through `<ruta>.tmp` and put in place with one atomic rename; the new
// file keeps the old one's mode, and a link's target is replaced, not the link.
#include <fcntl.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/rutas.h"
#include "comun/sistema.h"
#include "comun/texto.h"
#include "libro/compresion.h"
#include "libro/comprobar.h"
#include "libro/estilos.h"
#include "libro/impresion.h"
#include "libro/libro.h"
#include "libro/manifiesto.h"
#include "libro/numeros_exactos.h"
#include "libro/panel.h"
#include "libro/recortes.h"

namespace libro {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void falla(const std::string& msg) { throw std::runtime_error(msg); }

std::string texto_de(const json& v) { return v.is_string() ? v.get<std::string>() : comun::texto(v); }

// The data sheets' names as Excel takes them (comprobar.h).
void comprobar_nombres(const std::vector<man::Hoja>& hojas) {
  std::vector<std::string> nombres;
  for (auto& h : hojas) nombres.push_back(h.nombre);
  if (std::string f = fallo_de_nombres(nombres); !f.empty()) falla(f);
}

// A column's width: `w`, 15 when absent; a width that is no number from 0 to
// 255 cannot be written.
double ancho(const man::Columna& c, const std::string& hoja) {
  if (!c.w || c.w->is_null()) return 15;
  if (!c.w->is_number() || c.w->get<double>() < 0 || c.w->get<double>() > 255)
    falla("La columna '" + c.k + "' de la hoja '" + hoja + "' tiene un ancho 'w' no válido.");
  return c.w->get<double>();
}

std::pair<std::uint32_t, std::uint32_t> colores(const json& man) {
  const json* c = comun::miembro(man, "color");
  if (!c) return {0x115E59, 0x2DD4BF};
  if (!c->is_array() || c->size() != 2) falla("La clave 'color' del manifiesto no es una lista de dos colores.");
  return {color_de((*c)[0], "'color'"), color_de((*c)[1], "'color'")};
}

// The order in which a sheet's rows are written: by the text forms of the
// values under the `ordenar` keys, stable, compared in code-point order.
std::vector<const json*> ordenar(const json* filas, const json* claves) {
  std::vector<const json*> out;
  if (filas && filas->is_array())
    for (const json& f : *filas) out.push_back(&f);
  if (!claves || !claves->is_array() || claves->empty()) return out;
  std::vector<std::string> ks;
  for (const json& k : *claves) ks.push_back(texto_de(k));
  std::vector<std::pair<std::vector<std::string>, const json*>> llaves;
  llaves.reserve(out.size());
  for (const json* f : out) {
    std::vector<std::string> l;
    for (auto& k : ks) {
      const json* v = comun::miembro(*f, k);
      l.push_back(v ? comun::texto(*v) : "");
    }
    llaves.emplace_back(std::move(l), f);
  }
  std::stable_sort(llaves.begin(), llaves.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < out.size(); ++i) out[i] = llaves[i].second;
  return out;
}

// A data sheet ready to write: its band and header composed, its rows ordered.
struct HojaPlan {
  const man::Hoja* hoja;
  Lienzo cabeza;
  std::vector<const json*> filas;
};

struct ConfigPlan {
  Lienzo lienzo;
  std::vector<std::string> claves;  // the key on each row from row 4
};

ConfigPlan plan_config(const json& man, const json& e, std::uint32_t primario) {
  ConfigPlan p;
  _banda(p.lienzo, "CONFIGURACION", "Se puede cambiar aqui o en el programa: es el mismo dato.", 3, primario);
  _cabecera(p.lienzo, {"clave", "valor", "que es"}, primario);
  std::map<std::string, const json*> ayuda;
  for (auto& c : man::config(man)) ayuda[c.clave] = c.ayuda;
  const json* cfg = comun::miembro(e, "config");
  std::vector<std::string> claves;
  if (cfg && cfg->is_object())
    for (auto& [k, v] : cfg->items()) claves.push_back(k);
  std::sort(claves.begin(), claves.end());
  p.claves = claves;
  long fila = 4;
  for (auto& k : claves) {
    poner(p.lienzo, fila, 1, k, Estilo{.fuente = F_B, .borde = true});
    poner(p.lienzo, fila, 2, (*cfg)[k], Estilo{.fuente = F_N, .relleno = ENTR, .borde = true});
    auto it = ayuda.find(k);
    poner(p.lienzo, fila, 3, it != ayuda.end() && it->second ? *it->second : json(""),
          Estilo{.fuente = F_MUT, .borde = true});
    ++fila;
  }
  return p;
}

std::string descripcion(int err) { return std::strerror(err); }

// A failed save reads "<kind>: <the system's description>". The kind says the
// cause in Spanish when the errno has a known one ("Disco lleno"), else the
// step of the save that failed.
std::string fallo_al(const std::string& paso, int err, const std::string& detalle = "") {
  std::string tipo = comun::tipo_de_fallo(err);
  std::string m = (tipo.empty() ? paso : tipo) + ": " + (err ? descripcion(err) : detalle);
  if (err && !detalle.empty()) m += " (" + detalle + ")";
  return m;
}

// Whether an errno means access refused, which the user mends by closing the
// workbook or freeing the folder.
bool negado(int err) { return err == EACCES || err == EPERM; }

// LibreOffice marks a workbook it holds open with ".~lock.<name>#" beside it.
bool bloqueado(const std::string& ruta) {
  const fs::path r = comun::ruta_fs(ruta);
  const fs::path cerrojo = r.parent_path() / comun::ruta_fs(".~lock." + comun::texto_ruta(r.filename()) + "#");
  return comun::estado(comun::texto_ruta(cerrojo), false).existe;
}

void quitar(const std::string& ruta) { comun::quitar(ruta); }

// Gives the open file `fd` the permission bits `modo`. Windows keeps no such
// bits (a workbook there is as open as its folder): nothing to give.
void dar_modo([[maybe_unused]] int fd, [[maybe_unused]] unsigned modo) {
#ifndef _WIN32
  ::fchmod(fd, static_cast<mode_t>(modo));
#endif
}

// How the new workbook is opened to flush it: Windows flushes only a file
// open for writing.
#ifdef _WIN32
constexpr int PARA_VOLCAR = O_WRONLY;
#else
constexpr int PARA_VOLCAR = O_RDONLY;
#endif

// The file a write replaces: `ruta` itself, or the final target when `ruta`
// is a symbolic link (followed through every link, even to a missing target).
std::string destino_real(const std::string& ruta) {
  std::string r = ruta;
  for (int i = 0; i < 40; ++i) {
    if (!comun::estado(r, false).enlace) return r;
    std::error_code ec;
    fs::path objetivo = fs::read_symlink(comun::ruta_fs(r), ec);
    if (ec) return r;  // a reparse point that is no link (Windows): the name itself
    r = comun::texto_ruta(
        (objetivo.is_absolute() ? objetivo : comun::ruta_fs(r).parent_path() / objetivo).lexically_normal());
  }
  return r;
}

// Keeps the file swapped out to `tmp`, which is not the one the caller
// expected, under the name the caller gives. "" when kept, else why not.
std::string conservar(const std::string& tmp, const std::string& carpeta, Sitio& sitio) {
  comun::Identidad suyo = comun::identidad(tmp);
  int x = 0;
  for (int intento = 0; intento < 100; ++intento) {
    std::string nombre;
    try {
      nombre = sitio.nombre_ajeno(carpeta, suyo);
    } catch (const std::exception& e) {
      return e.what();
    }
    x = comun::renombrar_sin_reemplazar(tmp, nombre);
    if (comun::sin_soporte(x)) {
      // Swapping works here but refusing to replace does not: nothing is
      // named so (the caller checked a moment ago).
      x = comun::estado(nombre, false).existe ? EEXIST : comun::renombrar(tmp, nombre);
    }
    if (x == 0) {
      sitio.apartado = nombre;
      return "";
    }
    if (x != EEXIST) break;
  }
  return descripcion(x);
}

// Puts the flushed new workbook at `tmp` in place of `destino`, keeping a file
// found there that is not `sitio.esperado`. (true, "") when in place; else the
// failure, with the file in place as it was.
std::pair<bool, std::string> colocar(const std::string& tmp, const std::string& destino, Sitio& sitio) {
  const std::string carpeta = comun::texto_ruta(comun::ruta_fs(destino).parent_path());
  const comun::Identidad nuestro = comun::identidad(tmp);
  sitio.apartado.clear();
  auto fallo_de = [&](int x) -> std::pair<bool, std::string> {
    if (negado(x)) {
      quitar(tmp);
      return {false, MSG_ABIERTO};
    }
    return {false, fallo_al("Error al reemplazar el libro", x)};
  };
  bool puesto = false;
  for (int intento = 0; intento < 100 && !puesto; ++intento) {
    comun::Identidad antes = comun::identidad(destino);
    if (!antes.existe) {
      int x = comun::renombrar_sin_reemplazar(tmp, destino);
      if (x == EEXIST) continue;  // one appeared meanwhile: swapped with below
      if (comun::sin_soporte(x)) break;
      if (x != 0) return fallo_de(x);
      puesto = true;
      break;
    }
    int x = comun::intercambiar(tmp, destino);
    if (x == ENOENT) continue;  // gone meanwhile
    if (comun::sin_soporte(x)) break;
    if (x != 0) return fallo_de(x);
    // `tmp` now holds what was in place. A change made in place shows in the
    // change time before the swap; a file put there by a rename, in the inode
    // of what came out.
    comun::Identidad fuera = comun::identidad(tmp);
    if (antes == sitio.esperado && comun::mismo_archivo(fuera, sitio.esperado)) {
      quitar(tmp);
    } else if (std::string por_que = conservar(tmp, carpeta, sitio); !por_que.empty()) {
      // Not kept: it goes back in place, and the new workbook is dropped.
      if (comun::intercambiar(tmp, destino) == 0) {
        quitar(tmp);
        return {false, "No pude apartar la versión del Excel que otro programa puso en su lugar (" + por_que +
                           "): no la reemplazo y tus cambios siguen en el programa."};
      }
      return {false, "No pude apartar la versión del Excel que otro programa puso en su lugar (" + por_que +
                         "): quedó en " + tmp + " y tus cambios siguen en el programa."};
    }
    puesto = true;
  }
  if (!puesto) {
    // No swapping here: the file in place is looked at right before a plain
    // rename, and copied when it is not the one expected.
    comun::Identidad antes = comun::identidad(destino);
    if (antes.existe && !(antes == sitio.esperado)) {
      std::string nombre;
      int x = EEXIST;
      try {
        for (int intento = 0; intento < 100 && x == EEXIST; ++intento) {
          nombre = sitio.nombre_ajeno(carpeta, antes);
          x = comun::copiar_a_nuevo(destino, nombre);
        }
      } catch (const std::exception& e) {
        quitar(tmp);
        return {false, std::string("No pude apartar la versión del Excel que otro programa puso en su lugar (") +
                           e.what() + "): no la reemplazo y tus cambios siguen en el programa."};
      }
      if (x != 0) {
        quitar(tmp);
        return {false, "No pude apartar la versión del Excel que otro programa puso en su lugar (" +
                           descripcion(x) + "): no la reemplazo y tus cambios siguen en el programa."};
      }
      sitio.apartado = nombre;
    }
    if (int x = comun::renombrar(tmp, destino)) return fallo_de(x);
  }
  comun::sincronizar_carpeta(carpeta);
  // Ours unless another program replaced it again at once: then an identity
  // that matches no file, so that the caller looks at the workbook again.
  sitio.puesto = comun::identidad(destino);
  if (!comun::mismo_archivo(sitio.puesto, nuestro)) {
    sitio.puesto = nuestro;
    sitio.puesto.cambio_s = -1;
  }
  return {true, ""};
}

}  // namespace

std::pair<bool, std::string> escribir(const json& man, const json& e, const std::string& ruta, Sitio* sitio) {
  // Everything the manifest decides is worked out before any file is touched.
  auto color = colores(man);
  auto hojas = man::hojas(man, true);
  comprobar_nombres(hojas);
  ConfigPlan config = plan_config(man, e, color.first);
  std::optional<PlanPanel> panel;
  if (hay_panel(man)) panel = _panel(man, e, man["panel"], color);

  const json* estado_hojas = comun::miembro(e, "hojas");
  std::vector<HojaPlan> planes;
  for (auto& h : hojas) {
    HojaPlan p{&h, {}, {}};
    const json* tit = comun::miembro(*h.def, "titulo");
    const json* sub = comun::miembro(*h.def, "sub");
    _banda(p.cabeza, tit && !tit->is_null() ? texto_de(*tit) : comun::mayusculas(h.nombre),
           sub && !sub->is_null() ? texto_de(*sub) : "", static_cast<int>(h.cols.size()), color.first);
    std::vector<std::string> ks;
    for (auto& c : h.cols) {
      ks.push_back(c.titulo);
      ancho(c, h.nombre);  // a width that cannot be written fails here, before any file is touched
    }
    _cabecera(p.cabeza, ks, color.first);
    p.filas = ordenar(estado_hojas ? comun::miembro(*estado_hojas, h.nombre) : nullptr,
                      comun::miembro(*h.def, "ordenar"));
    planes.push_back(std::move(p));
  }

  // Saving. A workbook that LibreOffice holds open would overwrite our copy at
  // the user's next save there: the write is refused while it is open. A
  // workbook that is a link stays one: the new file replaces the link's target.
  const std::string destino = destino_real(ruta);
  const std::string tmp = destino + ".tmp";
  if (bloqueado(ruta) || bloqueado(destino)) {
    quitar(tmp);
    return {false, MSG_ABIERTO};
  }
  // The new file keeps the mode of the one it replaces.
  const comun::Estado previo = comun::estado(destino);
  const bool habia = previo.archivo;
  {
    int fd = comun::abrir(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
      int err = errno;
      if (negado(err)) return {false, MSG_ABIERTO};
      return {false, fallo_al("Error al crear el archivo", err)};
    }
    // Never more open than the old workbook while it is written.
    if (habia) dar_modo(fd, (previo.permisos & 0777) | 0600);
    ::close(fd);
  }

  // Numbers go into the parts exact and with a point, whatever the locale.
  Numeros_del_libro numeros;
  lxw_workbook_options opciones{};
  opciones.constant_memory = LXW_TRUE;
#ifdef _WIN32
  // The library keeps each sheet in a temporary file until the end; without a
  // folder of ours the C library puts it at the drive's root, where a user
  // cannot write.
  std::string temporal = comun::carpeta_temporal();
  opciones.tmpdir = temporal.data();
#endif
  lxw_workbook* wb = workbook_new_opt(tmp.c_str(), &opciones);
  if (!wb) {
    quitar(tmp);
    return {false, "Error al crear el libro: no hay memoria suficiente"};
  }
  Formatos formatos{wb, {}};
  lxw_error err = LXW_NO_ERROR;
  std::vector<std::string> recortes;  // texts cut to a cell's limit, named for the save status
  auto anotar = [&](lxw_error x) {
    if (err == LXW_NO_ERROR) err = x;
  };
  // The sheets are created in their final order (Panel, data sheets, Config);
  // the first one is the one the workbook opens on.
  lxw_worksheet* ws_panel = panel ? workbook_add_worksheet(wb, "Panel") : nullptr;
  std::vector<lxw_worksheet*> ws_hojas;
  for (auto& p : planes) ws_hojas.push_back(workbook_add_worksheet(wb, p.hoja->nombre.c_str()));
  lxw_worksheet* ws_config = workbook_add_worksheet(wb, "Config");

  for (size_t i = 0; i < planes.size() && err == LXW_NO_ERROR; ++i) {
    lxw_worksheet* ws = ws_hojas[i];
    const man::Hoja& h = *planes[i].hoja;
    if (!ws) {
      anotar(LXW_ERROR_SHEETNAME_ALREADY_USED);
      break;
    }
    std::vector<double> anchos;
    std::vector<lxw_format*> fmts;
    for (auto& c : h.cols) {
      anchos.push_back(ancho(c, h.nombre));
      Estilo est{.fuente = F_N, .borde = true};
      if (const char* f = FORMATOS(c.tipo)) est.formato = f;
      if (c.editable) est.relleno = ENTR;
      fmts.push_back(formato(formatos, est));
    }
    volcar_cabecera(ws, anchos);
    imprimir_datos(ws);
    std::vector<std::pair<long, int>> cortadas;
    anotar(volcar(planes[i].cabeza, ws, formatos, &cortadas));
    for (auto [f, c] : cortadas) recortes.push_back(celda_de_hoja(h.nombre, f, c));
    static const json vacio = "";
    lxw_row_t r = 3;
    for (const json* fila : planes[i].filas) {
      for (size_t c = 0; c < h.cols.size(); ++c) {
        const json* v = comun::miembro(*fila, h.cols[c].k);
        bool cortado = false;
        anotar(escribir_valor(ws, r, static_cast<lxw_col_t>(c), v ? *v : vacio, fmts[c], false, &cortado));
        if (cortado) recortes.push_back(celda_de_hoja(h.nombre, r + 1, static_cast<int>(c) + 1, h.cols[c].k));
      }
      ++r;
    }
  }
  if (ws_config && err == LXW_NO_ERROR) {
    volcar_cabecera(ws_config, {22, 28, 46});
    imprimir_config(ws_config);
    std::vector<std::pair<long, int>> cortadas;
    anotar(volcar(config.lienzo, ws_config, formatos, &cortadas));
    for (auto [f, c] : cortadas)
      recortes.push_back(f >= 4 && static_cast<size_t>(f - 4) < config.claves.size()
                             ? celda_de_config(config.claves[f - 4])
                             : celda_de_hoja("Config", f, c));
  }
  if (panel && err == LXW_NO_ERROR) {
    std::vector<std::pair<long, int>> cortadas;
    anotar(volcar_panel(*panel, wb, ws_panel, formatos, &cortadas));
    for (auto [f, c] : cortadas) recortes.push_back(celda_de_hoja("Panel", f, c));
  }
  if (!ws_config) anotar(LXW_ERROR_SHEETNAME_ALREADY_USED);

  int err_sistema = 0;
  lxw_error cierre;
  {
    Compresion_rapida rapida;
    cierre = workbook_close(wb);
  }  // frees the workbook whatever happens
  if (cierre != LXW_NO_ERROR) err_sistema = errno;
  if (err != LXW_NO_ERROR || cierre != LXW_NO_ERROR) {
    lxw_error x = err != LXW_NO_ERROR ? err : cierre;
    if (negado(err_sistema)) {
      quitar(tmp);
      return {false, MSG_ABIERTO};
    }
    return {false, fallo_al("Error al escribir el libro", x == cierre ? err_sistema : 0, lxw_strerror(x))};
  }

  // The new workbook reaches the disk before it takes the old one's name, and
  // one rename puts it in place: the old workbook or the new one is always
  // whole under its name.
  int fd = comun::abrir(tmp, PARA_VOLCAR);
  if (fd >= 0 && habia) dar_modo(fd, previo.permisos & 07777);
  if (fd < 0 || comun::sincronizar(fd) != 0) {
    int x = errno;
    if (fd >= 0) ::close(fd);
    return {false, fallo_al("Error al guardar en disco", x)};
  }
  ::close(fd);
  if (!sitio) {
    if (int x = comun::renombrar(tmp, destino)) {
      if (negado(x)) {
        quitar(tmp);
        return {false, MSG_ABIERTO};
      }
      return {false, fallo_al("Error al reemplazar el libro", x)};
    }
    comun::sincronizar_carpeta(comun::texto_ruta(comun::ruta_fs(destino).parent_path()));
    return {true, mensaje_de_guardado(recortes)};
  }
  auto [ok, msg] = colocar(tmp, destino, *sitio);
  if (!ok) return {false, msg};
  return {true, mensaje_de_guardado(recortes)};
}

}  // namespace libro
