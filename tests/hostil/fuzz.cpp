// A small fuzz driver: hostile workbooks, template packages and bridge lines
// (corpus.h), and random mutations of them, run through the workbook reader,
// the installer and the bridge for a bounded time. Built with the sanitizers
// it turns any overrun, overflow or undefined behaviour into a halt; in any
// build it stops with status 1 when a reader fails in a way other than its
// documented failure (std::runtime_error).
//
//   cx_fuzz correr <segundos> [semilla]   the corpus, then mutations until the time is up
//   cx_fuzz crear <carpeta>               writes the corpus as files, with the
//                                         lying-size workbook and a 1 GiB bomb
//   cx_fuzz leer <libro.xlsx>             reads one workbook with the corpus's
//                                         manifest and says how it went
//
// The input being run is always on disk (in the work folder printed at the
// start), so that the one a sanitizer stops on can be kept as a reproducer.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "puente/api.h"
#include "puente/puente.h"
#include "hostil/corpus.h"
#include "instalador/instalar.h"
#include "libro/libro.h"
#include "registro/catalogo.h"
#include "registro/cerrojo.h"
#include "registro/datos.h"
#include "registro/pestanas.h"

namespace fs = std::filesystem;
namespace hostil = prueba::hostil;
using prueba::zip_crudo::Entrada;

namespace {

using Reloj = std::chrono::steady_clock;

std::mt19937_64 azar;

size_t al_azar(size_t n) { return n ? static_cast<size_t>(azar() % n) : 0; }

void escribir_archivo(const std::string& ruta, const std::string& bytes) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string leer_archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

[[noreturn]] void fallo(const std::string& que, const std::string& entrada) {
  std::fprintf(stderr, "FALLO %s con la entrada %s\n", que.c_str(), entrada.c_str());
  std::exit(1);
}

// ---- Mutations.

const std::vector<std::string> PIEZAS = {
    "[", "]", "{", "}", "\"", "\\u0000", std::string(1, '\0'), "\\uD800", "<", ">", "</t>", "<is>", "<t>", "</c>",
    "</row>", "<![CDATA[", "]]>", "<!--", "-->", "&#x10FFFF;", "&amp;", "&", "1e308", "-1e300", "9.3e13",
    "2958466", "-", ".", "_x0000_", "_xD800_", "s=\"1\"", "t=\"s\"", "t=\"inlineStr\"", "r=\"XFD1048577\"",
    "\xF0\x9F", "\xC3", "\xFF", "\r\n", "null", "true", "0", "-1", "18446744073709551616"};

std::string mutar(std::string s, int veces = 0) {
  if (!veces) veces = 1 + static_cast<int>(al_azar(4));
  for (int v = 0; v < veces; ++v) {
    size_t p = al_azar(s.size() + 1);
    switch (al_azar(7)) {
      case 0:
        if (!s.empty() && p < s.size()) s[p] = static_cast<char>(s[p] ^ (1 << al_azar(8)));
        break;
      case 1:
        s.insert(p, 1, static_cast<char>(azar()));
        break;
      case 2:
        s.erase(p, 1 + al_azar(16));
        break;
      case 3: {
        size_t n = 1 + al_azar(64);
        if (p < s.size()) s.insert(al_azar(s.size() + 1), s.substr(p, n));
        break;
      }
      case 4:
        s.insert(p, PIEZAS[al_azar(PIEZAS.size())]);
        break;
      case 5:
        if (p < s.size()) s.replace(p, 1 + al_azar(8), PIEZAS[al_azar(PIEZAS.size())]);
        break;
      case 6:
        s.resize(p);
        break;
    }
  }
  return s;
}

// ---- Targets.

std::string empacar(const std::vector<Entrada>& e, const std::string& ruta) {
  prueba::zip_crudo::escribir(ruta, e);
  return ruta;
}

// The reader: a std::runtime_error is its failure; anything else is a fault.
void leer(const std::string& ruta) {
  static const json man = json::parse(hostil::MANIFIESTO);
  try {
    libro::leer(man, ruta);
  } catch (const std::runtime_error&) {
  } catch (const std::exception& e) {
    fallo(std::string("del lector: ") + e.what(), ruta);
  }
}

// The installer, into the work folder's registry.
void instalar(const std::string& ruta) {
  try {
    registro::Candado c(registro::cerrojo());
    instalador::instalar(ruta);
  } catch (const std::runtime_error&) {
  } catch (const std::exception& e) {
    fallo(std::string("del instalador: ") + e.what(), ruta);
  }
}

// The bridge, with these lines on its input; its replies are read back as
// JSON, one per line.
void puente(const std::vector<std::string>& lineas, const std::string& ruta) {
  std::string t;
  for (const auto& l : lineas) t += l + "\n";
  escribir_archivo(ruta, t);
  std::istringstream entrada(t);
  std::FILE* salida = std::tmpfile();
  app::puente(entrada, salida);
  std::rewind(salida);
  std::string linea;
  for (int c; (c = std::fgetc(salida)) != EOF;) {
    if (c != '\n') {
      linea += static_cast<char>(c);
      continue;
    }
    try {
      if (!json::accept(linea)) throw std::runtime_error(linea.substr(0, 200));
    } catch (const std::exception& e) {
      fallo(std::string("del puente (respuesta que no es JSON): ") + e.what(), ruta);
    }
    linea.clear();
  }
  std::fclose(salida);
}

// Operations that reach the desktop, the network or the window: never sent.
bool prohibida(const std::string& l) {
  for (const char* op : {"abrir_url", "abrir_carpeta", "abrir_libro", "copiar", "instalar_elegir", "traer_tasa",
                         "\"cerrar\""})
    if (l.find(op) != std::string::npos) return true;
  return false;
}

// ---- The corpus.

struct Corpus {
  std::vector<std::string> hojas;                 // sheet XML, packed fresh each run
  std::vector<std::vector<Entrada>> libros;       // whole workbooks
  std::vector<std::vector<Entrada>> paquetes;
  std::vector<std::string> lineas;
};

Corpus corpus() {
  Corpus c;
  c.hojas = hostil::hojas_cortadas();
  c.hojas.push_back(hostil::HOJA_ULTIMA_FILA);
  std::vector<std::string> fechas;
  for (const auto& s : hostil::SERIES_FUERA) fechas.push_back(R"(<c r="C4" s="1"><v>)" + s + "</v></c>");
  c.hojas.push_back(hostil::hoja(fechas));
  c.hojas.push_back(hostil::hoja({R"(<c r="A4" t="inlineStr"><is><t>hola &amp; <![CDATA[x]]></t></is></c><c r="B4"><v>12.5</v></c><c r="C4" s="1"><v>45664.5</v></c>)",
                                  R"(<c t="inlineStr"><is><r><t>a</t></r><rPh><t>b</t></rPh></is></c><c t="b"><v>1</v></c><c t="e"><v>#N/A</v></c>)",
                                  R"(<c r="A6" t="str"><f>1</f><v>_x0041_</v></c><c r="B6" t="s"><v>0</v></c>)"}));
  for (const auto& h : c.hojas) c.libros.push_back(hostil::libro(h));
  c.libros.push_back(hostil::libro_de_talla_falsa(false));
  c.libros.push_back(hostil::libro_de_talla_falsa(true));
  c.libros.push_back(hostil::bomba(8u << 20));

  const std::string man = hostil::MANIFIESTO;
  c.paquetes.push_back(hostil::paquete(man));
  c.paquetes.push_back(hostil::paquete("{\"id\": \"h\", \"x\": " + hostil::anidado(50000) + "}"));
  c.paquetes.push_back(hostil::paquete(std::string("{\"id\": \"h\"}\0{", 13)));
  c.paquetes.push_back(hostil::paquete(R"({"id": "a\\b", "nombre": "x", "hojas": []})", "a\\b"));
  c.paquetes.push_back(hostil::paquete(R"({"id": "h", "nombre": "H", "hojas": [], "panel": ""})"));
  {
    auto p = hostil::paquete(man);
    for (auto& e : hostil::libro_de_talla_falsa(false)) p.push_back(e);
    c.paquetes.push_back(p);
    auto b = hostil::paquete(man);
    b.push_back({"h/datos.xlsx", ""});
    c.paquetes.push_back(b);
  }
  for (auto& p : c.paquetes)
    for (auto& e : p)
      if (e.nombre.find(".json") != std::string::npos) e.desinflar = false;

  std::vector<std::string> ops;
  for (const auto& op : app::API::operaciones())
    if (!prohibida("\"" + op + "\"") && !prohibida(op)) ops.push_back(op);
  c.lineas = hostil::lineas_puente(ops);
  for (const char* l : {R"(["plantillas"])", R"(["estado", "h"])", R"(["fila_guardar", "h", "Datos", {"a": "x", "n": 1, "f": "2025-01-07"}])",
                        R"(["fila_borrar", "h", "Datos", 1])", R"(["guardar_config", "h", "k", "v"])", R"(["guardar_ahora", "h"])",
                        R"(["exportar_csv", "h", "Datos"])", R"(["abrir", "h"])", R"(["cerrar_pestana", "h", "h"])", R"(["hoy"])",
                        R"(["tema"])", R"(["guardar_tema", "oscuro"])", R"(["reiniciar", "h"])", R"(["volver"])",
                        R"(["instalar_soltado", "x.zip", "UEsFBgAAAAAAAAAAAAAAAAAAAAAAAA=="])"})
    c.lineas.push_back(l);
  return c;
}

// A fresh registry in `casa` with the one template "h", without a workbook.
void preparar_casa(const std::string& casa) {
  std::error_code ec;
  fs::remove_all(casa, ec);
  fs::create_directories(casa + "/Plantillas/h");
  escribir_archivo(casa + "/Plantillas/h/plantilla.json", hostil::MANIFIESTO);
  escribir_archivo(casa + "/Plantillas/h/vista.html", "<!doctype html><title>h</title>");
  registro::Candado c(registro::cerrojo());
  registro::fijar_base(casa);
  registro::ABIERTAS.clear();
  registro::ESTADOS.clear();
  registro::ULTIMO.clear();
  registro::escanear();
}

int correr(double segundos, unsigned long long semilla) {
  azar.seed(semilla);
  char plantilla[] = "/tmp/cx_fuzz_XXXXXX";
  if (!mkdtemp(plantilla)) return 2;
  const std::string dir = plantilla;
  std::printf("cx_fuzz: semilla %llu, carpeta %s, %.0f s\n", semilla, dir.c_str(), segundos);
  std::fflush(stdout);
  const std::string casa = dir + "/casa", ruta_libro = dir + "/libro.xlsx", paquete = dir + "/paquete.zip",
                    lineas = dir + "/lineas.txt";
  preparar_casa(casa);
  Corpus c = corpus();

  // Every item of the corpus once, as it is.
  for (auto& l : c.libros) leer(empacar(l, ruta_libro));
  for (auto& p : c.paquetes) {
    instalar(empacar(p, paquete));
    preparar_casa(casa);
  }
  puente(c.lineas, lineas);
  // The whole corpus of lines against a template with a workbook.
  preparar_casa(casa);
  puente(c.lineas, lineas);

  // Then mutations, a third of the time for each target.
  const auto inicio = Reloj::now();
  auto pasado = [&] { return std::chrono::duration<double>(Reloj::now() - inicio).count(); };
  long n_libros = 0, n_paquetes = 0, n_lineas = 0;
  while (pasado() < segundos / 3) {
    if (al_azar(2)) {
      auto l = hostil::libro(mutar(c.hojas[al_azar(c.hojas.size())]));
      if (al_azar(4) == 0) l[4].datos = mutar(l[4].datos);
      leer(empacar(l, ruta_libro));
    } else {
      empacar(c.libros[al_azar(c.libros.size() - 1)], ruta_libro);  // the bomb is read whole only once
      escribir_archivo(ruta_libro, mutar(leer_archivo(ruta_libro), 1 + static_cast<int>(al_azar(3))));
      leer(ruta_libro);
    }
    ++n_libros;
  }
  while (pasado() < 2 * segundos / 3) {
    auto p = c.paquetes[al_azar(c.paquetes.size())];
    if (al_azar(2)) {
      auto& e = p[al_azar(p.size())];
      e.datos = mutar(e.datos);
      empacar(p, paquete);
    } else {
      empacar(p, paquete);
      escribir_archivo(paquete, mutar(leer_archivo(paquete), 1));
    }
    instalar(paquete);
    if (++n_paquetes % 50 == 0) preparar_casa(casa);
  }
  preparar_casa(casa);
  while (pasado() < segundos) {
    std::vector<std::string> ls;
    for (int i = 0; i < 8; ++i) {
      std::string l = mutar(c.lineas[al_azar(c.lineas.size())]);
      if (!prohibida(l)) ls.push_back(l);
    }
    puente(ls, lineas);
    n_lineas += static_cast<long>(ls.size());
    if (n_lineas % 4000 < 8) preparar_casa(casa);
  }
  std::printf("cx_fuzz: %ld libros, %ld paquetes, %ld lineas del puente, sin fallos\n", n_libros, n_paquetes, n_lineas);
  std::error_code ec;
  fs::remove_all(dir, ec);
  registro::fijar_base("");
  return 0;
}

int crear(const std::string& dir) {
  fs::create_directories(dir);
  Corpus c = corpus();
  for (size_t i = 0; i < c.libros.size(); ++i) empacar(c.libros[i], dir + "/libro" + std::to_string(i) + ".xlsx");
  for (size_t i = 0; i < c.paquetes.size(); ++i) empacar(c.paquetes[i], dir + "/paquete" + std::to_string(i) + ".zip");
  std::string t;
  for (const auto& l : c.lineas) t += l + "\n";
  escribir_archivo(dir + "/lineas.txt", t);
  empacar(hostil::libro_de_talla_falsa(false), dir + "/talla_falsa.xlsx");
  empacar(hostil::bomba(1ull << 30), dir + "/bomba_1gib.xlsx");
  std::printf("%s: %zu libros, %zu paquetes, %zu lineas, talla_falsa.xlsx (%ju B), bomba_1gib.xlsx (%ju B)\n",
              dir.c_str(), c.libros.size(), c.paquetes.size(), c.lineas.size(),
              static_cast<std::uintmax_t>(fs::file_size(dir + "/talla_falsa.xlsx")),
              static_cast<std::uintmax_t>(fs::file_size(dir + "/bomba_1gib.xlsx")));
  return 0;
}

int leer_uno(const std::string& ruta) {
  const auto inicio = Reloj::now();
  std::string r;
  try {
    json e = libro::leer(json::parse(hostil::MANIFIESTO), ruta);
    r = "leido: " + std::to_string(e["hojas"]["Datos"].size()) + " filas";
  } catch (const std::exception& e) {
    r = e.what();
  }
  std::printf("%s (%.2f s)\n", r.c_str(), std::chrono::duration<double>(Reloj::now() - inicio).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 2 && a[0] == "correr")
    return correr(std::stod(a[1]), a.size() > 2 ? std::stoull(a[2]) : 20261215ull);
  if (a.size() == 2 && a[0] == "crear") return crear(a[1]);
  if (a.size() == 2 && a[0] == "leer") return leer_uno(a[1]);
  std::fprintf(stderr, "uso: cx_fuzz correr <segundos> [semilla] | crear <carpeta> | leer <libro.xlsx>\n");
  return 2;
}
