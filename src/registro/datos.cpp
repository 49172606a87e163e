#include "registro/datos.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "comun/archivo.h"
#include "comun/fallo.h"
#include "comun/fechas.h"
#include "comun/sistema.h"
#include "comun/texto.h"
#include "libro/libro.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/respaldos.h"
#include "registro/sin_guardar.h"

namespace registro {

std::map<std::string, json> ESTADOS;
std::map<std::string, json> ULTIMO;

namespace {

// A workbook's identity as of the program's last read or write: a change made
// by another program (a spreadsheet saving it, a copy over it, an edit in
// place that restores the modification time) changes at least one part of
// it. The link's target when the workbook is a link.
using Huella = comun::Identidad;

std::map<std::string, Huella> HUELLAS;  // template id -> its workbook as last read or written
// template id -> what the next good save's message adds: the versions kept beside
std::map<std::string, std::string> NOTAS;
// template id -> sheets of its workbook on disk that a whole write leaves out
std::map<std::string, std::vector<std::string>> AJENAS;
// template id -> its entry as its state was last loaded or written with
std::map<std::string, Entrada> ENTRADAS;
// template id -> its workbook as the last start over wrote it (sample data only)
std::map<std::string, Huella> SEMBRADOS;

Escritor ESCRIBIR = [](const json& man, const json& e, const std::string& ruta, libro::Sitio* sitio) {
  return libro::escribir(man, e, ruta, sitio);
};

Huella huella(const std::string& ruta) { return comun::identidad(ruta); }

void anotar(const std::string& pid, const std::string& nota) {
  std::string& n = NOTAS[pid];
  n += (n.empty() ? "" : "; ") + nota;
}

// The save status's message of a good write: the writer's own ("guardado", or
// what it had to change to write), with what was kept beside.
std::string con_notas(const std::string& pid, const std::string& msg) {
  auto n = NOTAS.find(pid);
  if (n == NOTAS.end()) return msg;
  std::string r = msg == "guardado" ? "Guardado; " + n->second : msg + " Además, " + n->second;
  NOTAS.erase(n);
  return r;
}

bool pendiente_(const std::string& pid) {
  auto u = ULTIMO.find(pid);
  return u != ULTIMO.end() && u->second.value("ok", true) == false;
}

// The name, in `carpeta`, under which a version of the workbook `libro` is
// kept beside it: "<name> (<motivo> AAAA-MM-DD HH.MM)<ext>" after the
// version's own modification time, never an earlier copy's name.
std::string nombre_de_fuera(const std::string& carpeta, const std::string& libro, const Huella& h,
                            const std::string& motivo) {
  std::filesystem::path p = comun::ruta_fs(libro);
  std::string sello = comun::hora_local(static_cast<time_t>(h.mod_s), "%Y-%m-%d %H.%M");
  return nombre_libre(carpeta, comun::texto_ruta(p.stem()) + " (" + motivo + " " + sello + ")",
                      comun::texto_ruta(p.extension()));
}

// Keeps the version of a workbook on disk beside it (nombre_de_fuera). The
// copy's full path.
std::string guardar_version_de_fuera(const std::string& libro, const Huella& h, const std::string& motivo) {
  std::string destino = nombre_de_fuera(comun::texto_ruta(comun::ruta_fs(libro).parent_path()), libro, h, motivo);
  copiar_a_nuevo(libro, destino);
  return destino;
}

const Entrada& _man(const std::string& pid) {
  const Entrada* e = PLANTILLAS.buscar(pid);
  if (!e) throw comun::Fallo("plantilla desconocida: " + pid);
  return *e;
}

json estatus(bool ok, const std::string& msg) {
  json s;
  s["ok"] = ok;
  s["msg"] = msg;
  return s;
}

json instantanea(const std::string& pid) {
  const Entrada& e = _man(pid);
  const json& st = ESTADOS.at(pid);
  json r;
  comun::reservar(r, 6);
  r["id"] = pid;
  r["man"] = *e.man;
  r["config"] = st.contains("config") ? st["config"] : json::object();
  r["hojas"] = st.contains("hojas") ? st["hojas"] : json::object();
  auto u = ULTIMO.find(pid);
  r["ruta"] = e.xlsx;
  r["guardado"] = u != ULTIMO.end() ? u->second : estatus(true, "");
  return r;
}

// The row list of sheet `hoja` in the live state, created empty when missing.
json& filas_de(json& st, const std::string& hoja) {
  json& hojas = st["hojas"];
  if (!hojas.is_object()) hojas = json::object();
  json& filas = hojas[hoja];
  if (!filas.is_array()) filas = json::array();
  return filas;
}

// A missing id: absent, null, false, the empty text or the number zero.
bool id_ausente(const json* v) { return sin_valor(v); }

// The whole number a stored id stands for, for numbering a new row.
long long numero_de_id(const json* v) {
  if (id_ausente(v)) return 0;
  if (v->is_boolean()) return 1;
  if (v->is_number_integer() || v->is_number_unsigned()) {
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX))
      throw std::runtime_error("No puedo numerar la fila: el id " + comun::texto(*v) + " es demasiado grande.");
    return v->get<long long>();
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (!(d > -9.2e18 && d < 9.2e18))
      throw std::runtime_error("No puedo numerar la fila: el id " + comun::texto(*v) + " es demasiado grande.");
    return static_cast<long long>(d);  // cut toward zero
  }
  if (v->is_string()) {
    std::string t = comun::recortar(v->get<std::string>());
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    bool digitos = i < t.size();
    for (size_t j = i; j < t.size(); ++j)
      if (t[j] < '0' || t[j] > '9') digitos = false;
    if (digitos) {
      errno = 0;
      long long n = std::strtoll(t.c_str(), nullptr, 10);
      if (errno == 0) return n;
    }
  }
  throw comun::Fallo("No puedo numerar la fila: el id \"" + comun::texto(*v) +
                           "\" de otra fila no es un número entero.");
}

}  // namespace

namespace {

// Brings a loaded state in line with its workbook on disk before an operation
// uses it: a workbook changed outside is read again (the state holds nothing
// unsaved) or kept beside and overwritten by the state (it does); a deleted
// one is written again. A changed workbook that cannot be read fails the
// call; memory is kept and nothing is written.
void sincronizar(const std::string& pid, const Entrada& e) {
  Huella ahora = huella(e.xlsx);
  auto h = HUELLAS.find(pid);
  if (h != HUELLAS.end() && h->second == ahora) return;
  if (!ahora.existe || pendiente_(pid)) {
    guardar(pid);
    return;
  }
  json st = libro::leer(*e.man, e.xlsx, &AJENAS[pid]);
  ESTADOS[pid] = std::move(st);
  HUELLAS[pid] = ahora;
}

}  // namespace

json& cargar(const std::string& pid) {
  Candado c(cerrojo());
  const Entrada& e = _man(pid);
  auto it = ESTADOS.find(pid);
  if (it != ESTADOS.end()) {
    sincronizar(pid, e);
    return it->second;
  }
  Huella h = huella(e.xlsx);
  json st = libro::leer(*e.man, e.xlsx, &AJENAS[pid]);
  json& vivo = ESTADOS[pid] = std::move(st);
  ULTIMO[pid] = estatus(true, "");
  HUELLAS[pid] = h;
  ENTRADAS[pid] = e;
  NOTAS.erase(pid);
  if (!h.existe) guardar(pid);
  return vivo;
}

bool guardar(const std::string& pid) {
  Candado c(cerrojo());
  const Entrada& e = _man(pid);
  Huella ahora = huella(e.xlsx);
  auto h = HUELLAS.find(pid);
  if (ahora.existe && h != HUELLAS.end() && !(h->second == ahora)) {
    // Changed outside while the state holds changes the file lacks: the
    // outside version is kept beside the workbook before the state replaces it.
    try {
      libro::leer(*e.man, e.xlsx);
    } catch (const std::exception& x) {
      std::string msg = std::string("El Excel cambió fuera del programa y ahora no lo puedo leer (") + x.what() +
                        "): no lo reemplazo y tus cambios siguen en el programa.";
      ULTIMO[pid] = estatus(false, msg);
      throw std::runtime_error(msg);
    }
    anotar(pid, "la versión del Excel cambiada fuera del programa quedó en " +
                    guardar_version_de_fuera(e.xlsx, ahora, "cambios de fuera"));
    HUELLAS[pid] = ahora;
  } else if (auto a = AJENAS.find(pid); ahora.existe && a != AJENAS.end() && !a->second.empty() && !NOTAS.count(pid)) {
    // Sheets renamed or added in a spreadsheet program are not part of the
    // workbook the program writes: the file as it is goes beside it first.
    std::string hojas;
    for (const auto& n : a->second) hojas += (hojas.empty() ? "«" : ", «") + n + "»";
    bool una = a->second.size() == 1;
    anotar(pid, std::string(una ? "la hoja " : "las hojas ") + hojas +
                    (una ? " no es de la plantilla y no queda" : " no son de la plantilla y no quedan") +
                    " en el Excel guardado: el Excel como estaba quedó en " +
                    guardar_version_de_fuera(e.xlsx, ahora, "hojas de fuera"));
  }
  // The first change of a day keeps yesterday's workbook as a dated backup.
  try {
    respaldar_si_otro_dia(pid, e.xlsx);
  } catch (const std::exception& x) {
    std::fprintf(stderr, "%s\n", x.what());
  }
  // Another program may put its own version in place while the workbook is
  // written: the writer swaps ours in and keeps theirs beside it.
  ENTRADAS[pid] = e;
  libro::Sitio sitio;
  auto previa = HUELLAS.find(pid);
  sitio.esperado = previa != HUELLAS.end() ? previa->second : ahora;
  sitio.nombre_ajeno = [&e](const std::string& carpeta, const Huella& suya) {
    return nombre_de_fuera(carpeta, e.xlsx, suya, "cambios de fuera");
  };
  auto [ok, msg] = ESCRIBIR(*e.man, ESTADOS.at(pid), e.xlsx, &sitio);
  if (!sitio.apartado.empty())
    anotar(pid, "la versión del Excel que otro programa guardó mientras yo guardaba quedó en " + sitio.apartado);
  if (ok) {
    HUELLAS[pid] = sitio.puesto;
    AJENAS.erase(pid);
    msg = con_notas(pid, msg);
  }
  ULTIMO[pid] = estatus(ok, msg);
  return ok;
}

std::vector<std::string> pendientes() {
  Candado c(cerrojo());
  std::vector<std::string> r;
  for (const auto& [pid, u] : ULTIMO)
    if (u.value("ok", true) == false && ESTADOS.count(pid)) r.push_back(pid);
  return r;
}

json estado(const std::string& pid) {
  Candado c(cerrojo());
  cargar(pid);
  return instantanea(pid);
}

std::string _clave_de(const std::string& pid, const std::string& hoja) {
  Candado c(cerrojo());
  const json& man = *_man(pid).man;
  const json* hojas = comun::miembro(man, "hojas");
  if (hojas && hojas->is_array()) {
    for (const auto& h : *hojas) {
      const json* nombre = comun::miembro(h, "nombre");
      if (!nombre || !nombre->is_string() || nombre->get_ref<const std::string&>() != hoja) continue;
      const json* clave = comun::miembro(h, "clave");
      if (clave && !clave->is_null() && !(clave->is_string() && clave->get_ref<const std::string&>().empty()))
        return comun::texto(*clave);
      const json* cols = comun::miembro(h, "cols");
      if (!cols || !cols->is_array() || cols->empty() || !comun::miembro((*cols)[0], "k"))
        throw std::runtime_error("La hoja " + hoja + " del manifiesto no tiene columnas.");
      return comun::texto((*cols)[0]["k"]);
    }
  }
  throw std::runtime_error("hoja desconocida: " + hoja);
}

json guardar_config(const std::string& pid, const json& clave, const json& valor) {
  Candado c(cerrojo());
  std::string texto = comun::texto(valor);
  json& st = cargar(pid);
  if (!st["config"].is_object()) st["config"] = json::object();
  st["config"][comun::texto(clave)] = texto;
  guardar(pid);
  return instantanea(pid);
}

json fila_guardar(const std::string& pid, const json& hoja_v, const json& fila) {
  Candado c(cerrojo());
  json& st = cargar(pid);
  std::string hoja = comun::texto(hoja_v);
  std::string k = _clave_de(pid, hoja);
  if (!fila.is_object()) throw std::runtime_error("La fila que llegó no es un objeto.");
  json nueva = fila;
  json& filas = filas_de(st, hoja);

  if (k == "id" && id_ausente(comun::miembro(nueva, "id"))) {
    long long mayor = 0;
    bool hay = false;
    for (const auto& f : filas) {
      long long n = numero_de_id(comun::miembro(f, "id"));
      mayor = hay ? std::max(mayor, n) : n;
      hay = true;
    }
    if (hay && mayor == LLONG_MAX) throw std::runtime_error("No puedo numerar la fila: no caben más ids.");
    nueva["id"] = hay ? mayor + 1 : 1;
  }

  comun::Clave buscada = comun::clave(comun::miembro(nueva, k));
  bool puesta = false;
  for (auto& f : filas) {
    if (comun::clave(comun::miembro(f, k)) != buscada) continue;
    if (!f.is_object()) f = json::object();
    for (auto it = nueva.begin(); it != nueva.end(); ++it) f[it.key()] = it.value();
    puesta = true;
    break;
  }
  if (!puesta) filas.push_back(std::move(nueva));
  guardar(pid);
  return instantanea(pid);
}

json fila_borrar(const std::string& pid, const json& hoja_v, const json& valor) {
  Candado c(cerrojo());
  json& st = cargar(pid);
  std::string hoja = comun::texto(hoja_v);
  std::string k = _clave_de(pid, hoja);
  comun::Clave borrar = comun::clave(valor);
  json& filas = filas_de(st, hoja);
  json quedan = json::array();
  for (auto& f : filas)
    if (comun::clave(comun::miembro(f, k)) != borrar) quedan.push_back(std::move(f));
  filas = std::move(quedan);
  guardar(pid);
  return instantanea(pid);
}

json guardar_ahora(const std::string& pid) {
  Candado c(cerrojo());
  _man(pid);
  if (!ESTADOS.count(pid))
    throw comun::Fallo("La plantilla " + pid + " no está cargada: no hay nada que guardar.");
  Huella antes = HUELLAS[pid];
  cargar(pid);
  // cargar wrote already when the workbook had changed while memory was ahead.
  if (HUELLAS[pid] == antes || pendiente_(pid)) guardar(pid);
  return ULTIMO.at(pid);
}

json reiniciar(const std::string& pid) {
  Candado c(cerrojo());
  const Entrada& e = _man(pid);
  json st = libro::semilla(*e.man);
  // Starting over keeps the workbook as it is now in a dated backup first; no
  // backup, no starting over. A workbook that still holds only the sample
  // data the last start over wrote needs none: it differs from that one only
  // in the time written inside it, and copying it again and again would push
  // the last real copy out of the backups.
  Huella ahora = huella(e.xlsx);
  auto s = SEMBRADOS.find(pid);
  if (s == SEMBRADOS.end() || !(s->second == ahora)) respaldar(pid, e.xlsx);
  // Changes whose save is blocked never reached the workbook, so the backup
  // lacks them: they go to an unsaved copy first. No copy, no starting over.
  if (ESTADOS.count(pid) && pendiente_(pid)) guardar_sin_guardar(pid);
  ESTADOS[pid] = std::move(st);
  if (!ULTIMO.count(pid)) ULTIMO[pid] = estatus(true, "");
  HUELLAS[pid] = ahora;
  SEMBRADOS.erase(pid);
  if (guardar(pid)) SEMBRADOS[pid] = HUELLAS[pid];
  return instantanea(pid);
}

std::string soltar(const std::string& pid) {
  Candado c(cerrojo());
  if (!ESTADOS.count(pid)) return "";
  bool escrito = false;
  try {
    // A workbook saved in a spreadsheet program since it was read is read
    // again first (memory holds nothing unsaved), so the write below does not
    // put the older state over it.
    cargar(pid);
    escrito = guardar(pid);
  } catch (const std::exception&) {
  }
  std::string copia;
  // Not written (the workbook open in a spreadsheet, or changed outside and
  // unreadable): the changes go to an unsaved copy before the state goes.
  // When even that fails, the state stays.
  if (!escrito) {
    try {
      copia = guardar_sin_guardar(pid);
    } catch (const std::exception&) {
      return "";
    }
  }
  ESTADOS.erase(pid);
  ULTIMO.erase(pid);
  HUELLAS.erase(pid);
  NOTAS.erase(pid);
  AJENAS.erase(pid);
  ENTRADAS.erase(pid);
  SEMBRADOS.erase(pid);
  return copia;
}

Entrada _entrada_cargada(const std::string& pid) {
  Candado c(cerrojo());
  if (const Entrada* e = PLANTILLAS.buscar(pid)) return *e;
  auto it = ENTRADAS.find(pid);
  if (it == ENTRADAS.end()) throw comun::Fallo("plantilla desconocida: " + pid);
  return it->second;
}

void _fijar_escritor(Escritor f) {
  Candado c(cerrojo());
  if (f)
    ESCRIBIR = std::move(f);
  else
    ESCRIBIR = [](const json& man, const json& e, const std::string& ruta, libro::Sitio* sitio) {
      return libro::escribir(man, e, ruta, sitio);
    };
}

}  // namespace registro
