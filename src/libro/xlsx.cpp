#include "libro/xlsx.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <stdexcept>

#include "comun/errores.h"
#include "comun/fechas.h"
#include "comun/texto.h"
#include "libro/hoja_xml.h"
#include "libro/texto_xml.h"
#include "libro/zip_archivo.h"

namespace libro::xlsx {

void CierreZip::operator()(zip* z) const {
  if (z) zip_discard(z);  // opened read-only: nothing to write back
}

namespace {

[[noreturn]] void falla(const Libro& l, const std::string& por_que) {
  throw std::runtime_error("No se pudo leer el libro " + l.ruta + ": " + por_que);
}

// Bound of one inflated entry. The largest part of a workbook is a sheet's
// XML: 33 MB for 100,000 rows of six columns, so 256 MiB holds 100,000 rows of
// some 45 columns. Only the size counts, not how well the entry compresses: a
// sheet of long repeated texts deflates past 121:1, and a small entry that
// inflates far costs no more than a large one of the same inflated size.
constexpr zip_uint64_t ENTRADA_MAXIMA = 256ull << 20;

// What values cost once in a template state, as measured for its JSON rows: a
// row, a cell, and a text that does not fit in its value's own bytes.
constexpr std::size_t COSTO_FILA = 96, COSTO_CELDA = 68, TEXTO_CORTO = 15;

std::string en_mb(std::size_t b) { return std::to_string(b >> 20) + " MB"; }

const char* const MUY_GRANDE = "lleva más datos de los que Cuadrix puede abrir (";
const char* const QUE_HACER = "); ábrelo en Excel y pasa parte de sus filas a otro libro";

// Whether what a read holds at once stays within its bounds: the values handed
// out, the shared strings, and `aparte` more (the inflated part being read).
// Throws std::runtime_error with the reason otherwise, to follow the name of
// the part or sheet.
void comprobar_memoria(const Libro& l, std::size_t aparte) {
  if (l.carga > LIMITE_DATOS)
    throw std::runtime_error(std::string(MUY_GRANDE) + "ocuparían más de " + en_mb(LIMITE_DATOS) + " en memoria" +
                             QUE_HACER);
  const std::size_t total = l.carga + l.textos.capacity() + l.fin_textos.capacity() * sizeof(std::uint32_t) + aparte;
  if (total > LIMITE_LECTURA)
    throw std::runtime_error(std::string(MUY_GRANDE) + "leerlo ocuparía más de " + en_mb(LIMITE_LECTURA) +
                             " en memoria" + QUE_HACER);
}

// What a value costs in a template state beyond its cell.
std::size_t costo(const json& v) {
  if (!v.is_string()) return 0;
  const std::size_t n = v.get_ref<const std::string&>().size();
  return n <= TEXTO_CORTO ? 0 : (n + 1 + 8 + 15) / 16 * 16;
}

// Local name of a node, without its namespace prefix.
const char* local(const char* nombre) {
  const char* p = std::strrchr(nombre, ':');
  return p ? p + 1 : nombre;
}
bool es(const pugi::xml_node& n, const char* nombre) {
  return std::strcmp(local(n.name()), nombre) == 0;
}
pugi::xml_node hijo(const pugi::xml_node& n, const char* nombre) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (es(c, nombre)) return c;
  return {};
}
pugi::xml_attribute atributo(const pugi::xml_node& n, const char* nombre) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(local(a.name()), nombre) == 0) return a;
  return {};
}

// Whole entry of the archive; false when the archive has no such entry. The
// size the archive's directory claims is taken only as a ceiling: an entry
// claiming more than ENTRADA_MAXIMA, or more than the read's memory bound
// leaves beside what the read already holds, is refused before inflating
// anything, and one whose data runs past its claim is damaged. So the entry is
// inflated piece by piece into one buffer of its claimed size, never more.
bool entrada(const Libro& l, const std::string& nombre, std::string& bytes) {
  zip_int64_t i = zip_name_locate(l.z.get(), nombre.c_str(), 0);
  if (i < 0) i = zip_name_locate(l.z.get(), nombre.c_str(), ZIP_FL_NOCASE);
  if (i < 0) return false;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(l.z.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    falla(l, "no se puede leer " + nombre);
  if (st.size > ENTRADA_MAXIMA)
    falla(l, nombre + " es demasiado grande al descomprimirlo (" + std::to_string(st.size >> 20) + " MiB)");
  try {
    comprobar_memoria(l, static_cast<std::size_t>(st.size));
  } catch (const std::runtime_error& e) {
    falla(l, nombre + " " + e.what());
  }
  zip_file_t* f = zip_fopen_index(l.z.get(), i, 0);
  if (!f) falla(l, nombre + " no se puede abrir (" + zip_strerror(l.z.get()) + ")");
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> cierre(f, zip_fclose);
  const size_t tamano = static_cast<size_t>(st.size);
  bytes.clear();
  bytes.reserve(tamano + 1);
  // One byte more than the claim is asked for, so that data past it shows.
  constexpr size_t TROZO = 1 << 16;
  while (true) {
    const size_t antes = bytes.size();
    const size_t pedir = std::min(TROZO, tamano + 1 - antes);
    bytes.resize(antes + pedir);
    zip_int64_t leidos = zip_fread(f, bytes.data() + antes, pedir);
    if (leidos < 0) falla(l, nombre + " está dañado");
    bytes.resize(antes + static_cast<size_t>(leidos));
    if (bytes.size() > tamano) falla(l, nombre + " está dañado");
    if (leidos == 0) break;
  }
  if (bytes.size() != tamano) falla(l, nombre + " está dañado");
  return true;
}

// Parses an entry in place into `doc`; false when the archive lacks it.
bool xml(const Libro& l, const std::string& nombre, std::string& bytes, pugi::xml_document& doc) {
  if (!entrada(l, nombre, bytes)) return false;
  auto r = doc.load_buffer_inplace(bytes.data(), bytes.size(),
                                   pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!r) falla(l, nombre + " está dañado: no es XML válido (" + r.description() + ")");
  return true;
}

// Folder part of an archive path ("xl/workbook.xml" -> "xl/").
std::string carpeta(const std::string& parte) {
  size_t p = parte.rfind('/');
  return p == std::string::npos ? "" : parte.substr(0, p + 1);
}

// The archive path a relationship's target names, from the folder of its source.
std::string destino(const std::string& base, const std::string& target) {
  std::string t = target.empty() || target[0] != '/' ? base + target : target.substr(1);
  std::vector<std::string> partes;
  size_t i = 0;
  while (i <= t.size()) {
    size_t j = t.find('/', i);
    if (j == std::string::npos) j = t.size();
    std::string p = t.substr(i, j - i);
    if (p == "..") {
      if (!partes.empty()) partes.pop_back();
    } else if (!p.empty() && p != ".") {
      partes.push_back(p);
    }
    i = j + 1;
  }
  std::string out;
  for (auto& p : partes) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relacion {
  std::string tipo, destino;
};

// Relationships of a part: id -> (type, archive path).
std::map<std::string, Relacion> relaciones(const Libro& l, const std::string& parte) {
  std::map<std::string, Relacion> out;
  std::string base = carpeta(parte);
  std::string nombre = base + "_rels/" + parte.substr(base.size()) + ".rels";
  std::string bytes;
  pugi::xml_document doc;
  if (!xml(l, nombre, bytes, doc)) return out;
  for (pugi::xml_node r : doc.document_element().children()) {
    if (!es(r, "Relationship")) continue;
    if (std::strcmp(r.attribute("TargetMode").as_string(), "External") == 0) continue;
    out[r.attribute("Id").as_string()] = {r.attribute("Type").as_string(),
                                          destino(base, r.attribute("Target").as_string())};
  }
  return out;
}

bool termina(const std::string& s, const char* fin) {
  size_t n = std::strlen(fin);
  return s.size() >= n && s.compare(s.size() - n, n, fin) == 0;
}

// Seconds of an ISO 8601 time of day "HH:MM[:SS[.fff]]" at v[i], rounded to
// the nearest second as a serial's time is; a zone ("Z", "+hh:mm") may
// follow. Nothing when it is no such time.
std::optional<long long> segundos_iso(const std::string& v, size_t i) {
  auto dos = [&](size_t k, int max) -> int {
    if (k + 2 > v.size() || !std::isdigit(static_cast<unsigned char>(v[k])) ||
        !std::isdigit(static_cast<unsigned char>(v[k + 1])))
      return -1;
    int n = (v[k] - '0') * 10 + (v[k + 1] - '0');
    return n <= max ? n : -1;
  };
  int h = dos(i, 23), m = i + 2 < v.size() && v[i + 2] == ':' ? dos(i + 3, 59) : -1;
  if (h < 0 || m < 0) return std::nullopt;
  size_t k = i + 5;
  double s = 0;
  if (k < v.size() && v[k] == ':') {
    int sec = dos(k + 1, 59);
    if (sec < 0) return std::nullopt;
    s = sec;
    k += 3;
    if (k < v.size() && v[k] == '.') {
      size_t ini = k;
      ++k;
      while (k < v.size() && std::isdigit(static_cast<unsigned char>(v[k]))) ++k;
      double frac = 0;
      std::from_chars(v.data() + ini + 1, v.data() + k, frac);  // digits only: read as an integer part
      s += frac / std::pow(10.0, static_cast<double>(k - ini - 1));
    }
  }
  if (k < v.size() && v[k] != 'Z' && v[k] != '+' && v[k] != '-') return std::nullopt;
  return static_cast<long long>(h) * 3600 + m * 60 + std::llround(s);
}

// Text of an ISO 8601 value of a cell of type "d", as the number that a
// transitional file stores for it reads: a date and time, a date alone
// (midnight), or a time alone (Strict files write "10:30:00" or
// "T10:30:00"), which like a serial below 1 falls on the first day of the
// workbook's date system. Any other text is kept as it is.
std::string fecha_iso(const std::string& v, bool fecha1904) {
  if (v.size() >= 10 && comun::dias_de_iso(v.substr(0, 10))) {
    long long dia = *comun::dias_de_iso(v.substr(0, 10));
    long long seg = 0;
    if (v.size() > 10) {
      if (v[10] != 'T' && v[10] != ' ') return v;
      auto s = segundos_iso(v, 11);
      if (!s) return v;
      seg = *s;
    }
    dia += seg / 86400;
    seg %= 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", seg / 3600, seg / 60 % 60, seg % 60);
    return comun::iso_de_dias(dia) + buf;
  }
  const size_t ini = !v.empty() && v[0] == 'T' ? 1 : 0;
  if (auto s = segundos_iso(v, ini))
    if (auto t = texto_fecha(static_cast<double>(*s) / 86400.0, fecha1904)) return *t;
  return v;
}

// Value of a number cell: integer without point or exponent, decimal otherwise.
json numero(const std::string& v) {
  const char* ini = v.data();
  const char* fin = ini + v.size();
  if (v.find_first_of(".eE") == std::string::npos) {
    std::int64_t i = 0;
    auto r = std::from_chars(ini + (*ini == '+'), fin, i);
    if (r.ec == std::errc() && r.ptr == fin) return i;
  }
  double d = 0;
  auto r = std::from_chars(ini + (*ini == '+'), fin, d);
  if (r.ec == std::errc() && r.ptr == fin && std::isfinite(d)) return d;
  return v;  // not a number after all: kept as text
}

json valor(const Libro& l, const CeldaXml& c) {
  const std::string_view t = c.t;
  if (t == "inlineStr") return c.tiene_is ? json(desescapar(c.is)) : json();
  if (!c.tiene_v) return nullptr;  // no value, or a formula without a stored result
  const std::string& s = c.v;
  if (t == "s") {
    long i = -1;
    std::from_chars(s.data(), s.data() + s.size(), i);
    if (i < 0 || static_cast<size_t>(i) >= l.fin_textos.size()) return nullptr;
    return std::string(texto_compartido(l, static_cast<size_t>(i)));
  }
  if (t == "str") return desescapar(s);
  if (t == "e") return s;
  if (t == "b") return s == "1" || s == "true";
  if (t == "d") return fecha_iso(s, l.fecha1904);
  if (s.empty()) return nullptr;
  json n = numero(s);
  if (n.is_number() && !c.s.empty()) {
    size_t estilo = 0;
    std::from_chars(c.s.data(), c.s.data() + c.s.size(), estilo);
    if (estilo < l.fecha_por_estilo.size() && l.fecha_por_estilo[estilo])
      if (auto f = texto_fecha(n.get<double>(), l.fecha1904)) return *f;
  }
  return n;
}

void leer_estilos(Libro& l, const std::string& parte) {
  std::string bytes;
  pugi::xml_document doc;
  if (!xml(l, parte, bytes, doc)) return;
  pugi::xml_node raiz = doc.document_element();
  std::map<int, std::string> codigos;
  for (pugi::xml_node f : hijo(raiz, "numFmts").children())
    if (es(f, "numFmt")) codigos[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").as_string();
  for (pugi::xml_node x : hijo(raiz, "cellXfs").children()) {
    if (!es(x, "xf")) continue;
    int id = x.attribute("numFmtId").as_int(0);
    auto it = codigos.find(id);
    l.fecha_por_estilo.push_back(formato_fecha(id, it == codigos.end() ? "" : it->second));
  }
}

// The shared strings into one text, each once, decoded. The part is scanned
// without building a tree: 45 million empty strings take 180 MB here, not a
// string object each.
void leer_textos(Libro& l, const std::string& parte) {
  std::string bytes;
  if (!entrada(l, parte, bytes)) return;
  try {
    std::size_t vistos = 0;
    recorrer_textos(bytes, [&](const std::string& t) {
      if (t.find("_x") == std::string::npos) l.textos += t;
      else l.textos += desescapar(t);
      l.fin_textos.push_back(static_cast<std::uint32_t>(l.textos.size()));
      if (++vistos % 65536 == 0) comprobar_memoria(l, bytes.size());
    });
    comprobar_memoria(l, bytes.size());
  } catch (const std::runtime_error& e) {
    falla(l, parte + " " + e.what());
  }
  std::string().swap(bytes);
  l.textos.shrink_to_fit();
  l.fin_textos.shrink_to_fit();
}

}  // namespace

std::string_view texto_compartido(const Libro& l, size_t i) {
  const std::size_t ini = i == 0 ? 0 : l.fin_textos[i - 1];
  return std::string_view(l.textos).substr(ini, l.fin_textos[i] - ini);
}

bool formato_fecha(int id, const std::string& codigo) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
      (id >= 50 && id <= 58))
    return true;
  if (codigo.empty()) return false;
  // Date and time tokens count only outside quoted text, escaped or padding
  // characters and brackets ([Red], [$-409]), except an elapsed time in
  // brackets ([h], [hh], [m], [ss]), which is a time format of its own.
  for (size_t i = 0; i < codigo.size(); ++i) {
    char c = codigo[i];
    if (c == '"') {
      size_t f = codigo.find('"', i + 1);
      if (f == std::string::npos) return false;
      i = f;
    } else if (c == '[') {
      size_t f = codigo.find(']', i + 1);
      if (f == std::string::npos) return false;
      // An elapsed time ([h], [mm], [ss]): one unit repeated.
      std::string dentro = codigo.substr(i + 1, f - i - 1);
      char u = dentro.empty() ? 0 : static_cast<char>(dentro[0] | 0x20);
      if ((u == 'h' || u == 'm' || u == 's') &&
          std::all_of(dentro.begin(), dentro.end(), [u](char x) { return static_cast<char>(x | 0x20) == u; }))
        return true;
      i = f;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else {
      char m = static_cast<char>(c | 0x20);
      if (m == 'd' || m == 'm' || m == 'y' || m == 'h' || m == 's') return true;
    }
  }
  return false;
}

std::optional<std::string> texto_fecha(double serie, bool fecha1904) {
  // The spreadsheet's dates run from the start of its date system to
  // 9999-12-31 23:59:59; a serial outside them is no date. The check comes
  // before any integer arithmetic, which it keeps from overflowing.
  static const long long d1904 = *comun::dias_de_iso("1904-01-01");
  static const long long d1899 = *comun::dias_de_iso("1899-12-30");
  static const long long d10000 = *comun::dias_de_iso("9999-12-31") + 1;
  const long long fin = (d10000 - (fecha1904 ? d1904 : d1899)) * 86400;
  if (!(serie >= 0 && serie * 86400.0 < static_cast<double>(fin))) return std::nullopt;
  // Whole seconds from the start of the date system, rounded to the nearest.
  long long segundos = std::llround(serie * 86400.0);
  if (segundos >= fin) return std::nullopt;
  long long dias = segundos / 86400;
  long long resto = segundos - dias * 86400;
  long long dia;
  if (fecha1904) {
    dia = d1904 + dias;
  } else {
    // The 1900 system counts a 29 February 1900 that never was: serials
    // before it start one day later.
    dia = d1899 + dias + (dias < 60 ? 1 : 0);
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %02lld:%02lld:%02lld", comun::iso_de_dias(dia).c_str(),
                resto / 3600, resto / 60 % 60, resto % 60);
  return buf;
}

Libro abrir(const std::string& ruta) {
  Libro l;
  l.ruta = ruta;
  int err = 0, err_sistema = 0;  // libzip's code, and what the failed open or read of the file left
  zip* z = abrir_zip(ruta, ZIP_RDONLY, err, err_sistema);
  if (!z) {
    // A failure of the system (no permission, a failing disk) reads as its
    // cause; any other means the file is no workbook, or a damaged one.
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const int sistema = zip_error_system_type(&e) == ZIP_ET_SYS ? err_sistema : 0;
    std::string msg = zip_error_strerror(&e);
    zip_error_fini(&e);
    if (sistema != 0) throw std::runtime_error(comun::explicar("No se pudo leer el libro " + ruta, sistema));
    falla(l, "no es un libro .xlsx o está dañado (" + msg + "); busca una copia sana en la carpeta Respaldos");
  }
  l.z.reset(z);

  // The workbook part, from the package's relationships (xl/workbook.xml in
  // practice).
  std::string libro = "xl/workbook.xml";
  for (auto& [id, r] : relaciones(l, ""))
    if (termina(r.tipo, "/officeDocument")) libro = r.destino;
  std::string bytes;
  pugi::xml_document doc;
  if (!xml(l, libro, bytes, doc)) falla(l, "no es un libro .xlsx");
  pugi::xml_node raiz = doc.document_element();
  if (!es(raiz, "workbook")) falla(l, "no es un libro .xlsx");
  std::string d1904 = hijo(raiz, "workbookPr").attribute("date1904").as_string();
  l.fecha1904 = d1904 == "1" || d1904 == "true";

  auto rels = relaciones(l, libro);
  for (pugi::xml_node h : hijo(raiz, "sheets").children()) {
    if (!es(h, "sheet")) continue;
    auto it = rels.find(atributo(h, "id").as_string());
    if (it == rels.end()) continue;
    l.hojas.emplace_back(h.attribute("name").as_string(), it->second.destino);
  }
  for (auto& [id, r] : rels) {
    if (termina(r.tipo, "/sharedStrings")) leer_textos(l, r.destino);
    if (termina(r.tipo, "/styles")) leer_estilos(l, r.destino);
  }
  return l;
}

bool tiene_hoja(const Libro& l, const std::string& nombre) {
  return std::any_of(l.hojas.begin(), l.hojas.end(), [&](auto& h) { return h.first == nombre; });
}

void recorrer_filas(const Libro& l, const std::string& nombre, long desde, int n,
                    const std::function<void(const Fila&)>& cada) {
  auto it = std::find_if(l.hojas.begin(), l.hojas.end(), [&](auto& h) { return h.first == nombre; });
  if (it == l.hojas.end()) return;
  std::string bytes;
  if (!entrada(l, it->second, bytes)) falla(l, "falta la hoja " + nombre);
  // One row at a time, handed over when the next one starts: the row's cells
  // reuse the same memory from row to row. Each row that holds a value is
  // charged as the template state will hold it, and the read stops at its
  // bounds.
  Fila f;
  bool abierta = false, con_valor = false;
  auto entregar = [&] {
    if (con_valor) {
      l.carga += COSTO_FILA + static_cast<std::size_t>(n) * COSTO_CELDA;
      comprobar_memoria(l, bytes.size());
    }
    cada(f);
  };
  try {
    recorrer_hoja(
        bytes, desde, n,
        [&](long fila) {
          if (abierta) entregar();
          f.numero = fila;
          f.celdas.clear();
          abierta = true;
          con_valor = false;
        },
        [&](const CeldaXml& c) {
          json v = valor(l, c);
          if (v.is_null()) return;
          l.carga += costo(v);
          con_valor = true;
          if (f.celdas.size() <= static_cast<size_t>(c.col)) f.celdas.resize(c.col + 1);
          f.celdas[c.col] = std::move(v);
        });
    if (abierta) entregar();
  } catch (const std::runtime_error& e) {
    falla(l, "la hoja «" + nombre + "» " + e.what());
  }
}

std::vector<Fila> filas(const Libro& l, const std::string& nombre, long desde, int n) {
  std::vector<Fila> out;
  bool ordenadas = true;
  recorrer_filas(l, nombre, desde, n, [&](const Fila& f) {
    if (!out.empty() && f.numero <= out.back().numero) ordenadas = false;
    out.push_back(f);
  });
  if (!ordenadas)
    std::stable_sort(out.begin(), out.end(), [](const Fila& a, const Fila& b) { return a.numero < b.numero; });
  return out;
}

}  // namespace libro::xlsx
