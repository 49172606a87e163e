/*
 * Keeps copies of each template's workbook in a folder of its own and thins them out. respaldar()
 * compares the workbook with the newest copy, writes a new one under a private name, links it to
 * its final name and then prunes. The names are the only record: respaldos_en() reads date, time
 * and counter back from them, so the name built in respaldar() and the pattern in
 * patron_respaldo() must change together. Private names do not match that pattern, which keeps
 * them out of both the comparison and the pruning.
 */
#include "registro/respaldos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <vector>

#include "comun/archivo.h"
#include "comun/errores.h"
#include "comun/fechas.h"
#include "comun/rutas.h"
#include "comun/sha256.h"
#include "comun/sistema.h"
#include "registro/catalogo.h"

namespace fs = std::filesystem;

namespace registro {

namespace {

// A backup's name: "<stem> (respaldo AAAA-MM-DD HH.MM.SS)" then an optional
// " (n)" and the extension. Group 1 is the date, 2 the time, 3 the counter.
const std::regex& patron_respaldo() {
  // Built once, on the first call. "Ventas (respaldo AAAA-MM-DD HH.MM.SS) (2).xlsx", with digits
  // in place of the letters, gives 2 as group 3; without " (2)" that group is unmatched.
  static const std::regex r(
      R"(^.* \(respaldo (\d{4}-\d{2}-\d{2}) (\d{2}\.\d{2}\.\d{2})\)(?: \((\d+)\))?(?:\.[^.]*)?$)");
  return r;
}

std::string fecha_hora_local(time_t t, const char* formato) { return comun::hora_local(t, formato); }

std::runtime_error fallo(const std::string& que, const std::string& ruta, int err) {
  return std::runtime_error(comun::explicar("No pude guardar la copia " + ruta + " (" + que + ")", err));
}

struct Respaldo {
  std::string fecha, hora, nombre;
  long n;
};

// The folder's backups, newest first (by the time in their names).
std::vector<Respaldo> respaldos_en(const std::string& carpeta) {
  std::vector<Respaldo> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(comun::ruta_fs(carpeta), ec)) {
    std::string nombre = comun::texto_ruta(e.path().filename());
    std::smatch m;
    if (!std::regex_match(nombre, m, patron_respaldo()) || !e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    // A name without a counter counts as 1, since respaldar() numbers repeats from 2. As a number,
    // 10 sorts as newer than 9, which it would not as text.
    r.push_back({m[1].str(), m[2].str(), nombre, m[3].matched ? std::stol(m[3].str()) : 1});
  }
  // Date and time are compared as text, which follows time order because their fields have fixed
  // widths, largest unit first.
  std::sort(r.begin(), r.end(), [](const Respaldo& x, const Respaldo& y) {
    return std::tie(x.fecha, x.hora, x.n, x.nombre) > std::tie(y.fecha, y.hora, y.n, y.nombre);
  });
  return r;
}

// Whether two files hold the same bytes.
bool mismos_bytes(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  auto ta = fs::file_size(comun::ruta_fs(a), ec1), tb = fs::file_size(comun::ruta_fs(b), ec2);
  if (ec1 || ec2 || ta != tb) return false;
  std::ifstream fa(comun::ruta_fs(a), std::ios::binary), fb(comun::ruta_fs(b), std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    fa.read(ba.data(), ba.size());
    fb.read(bb.data(), bb.size());
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), fa.gcount()) != 0) return false;
  }
  // The loop also ends on a read error; only when both files reached their end were all bytes
  // compared.
  return fa.eof() && fb.eof();
}

// Keeps the newest MAXIMO_RESPALDOS and the newest of each of the last
// DIAS_RESPALDOS days; every other backup goes.
void podar(const std::string& carpeta) {
  auto todos = respaldos_en(carpeta);
  std::set<std::string> dias;
  std::string hoy = comun::hoy();
  for (int d = 0; d < DIAS_RESPALDOS; ++d) dias.insert(comun::mover_dias(hoy, -d));
  std::error_code ec;
  for (size_t i = 0; i < todos.size(); ++i) {
    // Must run for the copies within MAXIMO_RESPALDOS too, so that their days are used up. With 40
    // copies of today and one of yesterday, 0 to 29 stay by count, 30 to 39 go, and 40 stays as
    // yesterday's newest.
    bool primera_del_dia = dias.erase(todos[i].fecha) > 0;  // newest first: the first met is the day's newest
    if (static_cast<int>(i) < MAXIMO_RESPALDOS || primera_del_dia) continue;
    fs::remove(comun::ruta_fs(carpeta) / comun::ruta_fs(todos[i].nombre), ec);
  }
}

// Expects a name already encoded, so lower case is enough here: capitals have become "%XX" by
// then.
bool reservado_en_windows(const std::string& n) {
  static const std::set<std::string> nombres = {"con", "prn", "aux", "nul"};
  if (nombres.count(n)) return true;
  return n.size() == 4 && (n.rfind("com", 0) == 0 || n.rfind("lpt", 0) == 0) && n[3] >= '0' && n[3] <= '9';
}

}  // namespace

// The failed step decides which path the message names: the source when reading failed, otherwise
// the copy.
void copiar_a_nuevo(const std::string& origen, const std::string& destino) {
  std::string paso;
  int e = comun::copiar_a_nuevo(origen, destino, &paso);
  if (e == 0) return;
  if (paso == "leer") throw fallo("no pude leer el libro", origen, e);
  if (paso == "crear") throw fallo("no pude crear la copia", destino, e);
  throw fallo("no se pudo escribir la copia", destino, e);
}

std::string nombre_de_carpeta(const std::string& id) {
  static const char* HEX = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : id) {
    // "Año" in UTF-8 becomes "%41%C3%B1o". A "%" in the id becomes "%25", so the lone "%" of the
    // empty id cannot come from another id.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += HEX[c >> 4];
      r += HEX[c & 15];
    }
  }
  if (r.empty()) return "%";
  // "con" becomes "%63on", which no other id encodes to, because a plain "c" is otherwise left as
  // it is.
  if (reservado_en_windows(r)) {
    unsigned char c = static_cast<unsigned char>(r[0]);
    r = std::string("%") + HEX[c >> 4] + HEX[c & 15] + r.substr(1);
  }
  if (r.size() > 200) {
    // Steps back while the cut would fall inside a "%XX": after "%C" it drops both characters. The
    // result has at most 136 + 1 + 64 = 201 characters, and the hash of the whole id tells apart
    // ids that share their beginning.
    size_t corte = 136;
    while (corte > 0 && (r[corte - 1] == '%' || (corte > 1 && r[corte - 2] == '%'))) --corte;
    r = r.substr(0, corte) + "~" + comun::sha256_hex(id);
  }
  return r;
}

std::string carpeta_respaldos(const std::string& id) {
  std::string ruta = comun::unir(comun::unir(base(), "Respaldos"), nombre_de_carpeta(id));
  std::error_code ec;
  fs::create_directories(comun::ruta_fs(ruta), ec);
  // The outcome of creating is judged by what stands there now, so a folder that already existed
  // is as good as a new one.
  if (!fs::is_directory(comun::ruta_fs(ruta), ec))
    throw std::runtime_error(ec ? comun::explicar("No pude crear la carpeta de respaldos " + ruta, ec)
                                : "No pude crear la carpeta de respaldos " + ruta + ": ya hay un archivo con ese nombre donde va la carpeta. Muévelo o cámbiale el nombre y vuelve a intentarlo.");
  return ruta;
}

// Nothing is created, so the name is free only at the moment of the look.
std::string nombre_libre(const std::string& carpeta, const std::string& tronco, const std::string& ext) {
  for (int n = 1;; ++n) {
    std::string ruta = comun::unir(carpeta, tronco + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ext);
    if (!comun::estado(ruta, false).existe) return ruta;
  }
}

std::string respaldar(const std::string& id, const std::string& libro) {
  if (!comun::estado(libro).archivo) return "";
  std::string carpeta = carpeta_respaldos(id);
  // The same bytes as the newest backup: that one already keeps them. A save
  // that keeps failing, or starting over again and again, makes no new copy.
  auto previos = respaldos_en(carpeta);
  // Only the newest copy is compared: a workbook that returns to an older content gets a new copy.
  if (!previos.empty()) {
    std::string ultimo = comun::unir(carpeta, previos.front().nombre);
    if (mismos_bytes(libro, ultimo)) return ultimo;
  }
  fs::path p = comun::ruta_fs(libro);
  std::string tronco = comun::texto_ruta(p.stem()) + " (respaldo " + fecha_hora_local(std::time(nullptr), "%Y-%m-%d %H.%M.%S") + ")";
  std::string ext = comun::texto_ruta(p.extension());

  // Written under a private name first, then linked to the first free name:
  // link() never replaces an earlier copy.
  std::string parcial = comun::unir(carpeta, ".respaldo-" + std::to_string(comun::numero_de_proceso()) + ".parcial");
  // A run that ended halfway may have left this name under the same process number, and
  // copiar_a_nuevo() does not write over an existing file.
  comun::quitar(parcial);
  copiar_a_nuevo(libro, parcial);
  // Done before the link, so the copy already has the workbook's times when its final name
  // appears.
  comun::copiar_horas(libro, parcial);
  std::string destino;
  for (int n = 1;; ++n) {
    destino = comun::unir(carpeta, tronco + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ext);
    int e = comun::enlazar_nuevo(parcial, destino);
    if (e == 0) break;
    // Only a taken name leads to the next number; another error, or too many taken names, removes
    // the private file and throws.
    if (e != EEXIST || n > 10000) {
      comun::quitar(parcial);
      throw fallo("no pude ponerle nombre a la copia", destino, e);
    }
  }
  comun::quitar(parcial);
  // The new name is flushed before podar() deletes older copies.
  comun::sincronizar_carpeta(carpeta);
  podar(carpeta);
  return destino;
}

std::string respaldar_si_otro_dia(const std::string& id, const std::string& libro) {
  if (!comun::estado(libro).archivo) return "";
  comun::Identidad id_libro = comun::identidad(libro);
  if (!id_libro.existe) return "";
  // A workbook last changed yesterday at 23:50 is copied at 08:00 today; one changed at 07:00
  // today is not.
  if (fecha_hora_local(static_cast<time_t>(id_libro.mod_s), "%Y-%m-%d") == comun::hoy()) return "";
  return respaldar(id, libro);
}

void limpiar_a_medias() {
  // Matches any process number, so a copy under way in another process would be removed too; this
  // is why it runs only at start.
  static const std::regex parcial(R"(^\.respaldo-\d+\.parcial$)");
  // Needs the final ".tmp", so finished unsaved copies stay.
  static const std::regex sin_guardar(R"(^.* \(sin guardar [^)]*\)(?: \(\d+\))?(?:\.[^.]*)?\.tmp$)");
  std::string respaldos = comun::unir(base(), "Respaldos");
  std::error_code ec;
  if (!fs::is_directory(comun::ruta_fs(respaldos), ec)) return;
  comun::quitar(comun::unir(respaldos, ".sin-guardar.json.tmp"));
  for (const auto& d : fs::directory_iterator(comun::ruta_fs(respaldos), ec)) {
    // Links are skipped, so nothing outside Respaldos is reached through them.
    if (d.is_symlink(ec) || !d.is_directory(ec)) continue;
    for (const auto& e : fs::directory_iterator(d.path(), ec)) {
      std::string nombre = comun::texto_ruta(e.path().filename());
      if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
      if (std::regex_match(nombre, parcial) || std::regex_match(nombre, sin_guardar)) fs::remove(e.path(), ec);
    }
  }
}

}  // namespace registro
