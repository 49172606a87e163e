// Hostile and very large workbooks for the reading benchmark (hostil.sh), made
// in code, and a reader that reads one of them as the program does: the
// template state, then its JSON reply written out.
//
//   libros_hostiles crear <carpeta>   writes the workbooks below
//   libros_hostiles leer <libro>      reads one with a three-column sheet
//                                     "Datos"; prints the rows read or the
//                                     refusal, exit status 0 either way
//
// The workbooks:
//   filas_3m.xlsx          3.3 million rows of one number each (~10 MB)
//   textos_vacios_45m.xlsx 45 million empty shared strings, stored uncompressed
//                          (a table no ratio refuses); one cell uses the last
//   texto_1mb_12k.xlsx     one shared string of 1 MB used by 12,000 cells
//   cadenas_largas.xlsx    a 57 MB sheet of long texts that deflates about
//                          121:1, as a spreadsheet program writes such a sheet
#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comun/json_salida.h"
#include "hostil/corpus.h"
#include "libro/grandes_prueba.h"
#include "libro/libro.h"

namespace hostil = prueba::hostil;
using prueba::zip_crudo::Entrada;

namespace {

const char* const MANIFIESTO =
    R"({"id": "h", "nombre": "H", "hojas": [{"nombre": "Datos", "cols": [{"k": "a"}, {"k": "n", "tipo": "num"}, {"k": "b"}]}]})";

const std::string CABEZA_SST =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// A workbook whose sheet is made of `n` pieces from `pieza` (the first and
// last being the sheet's head and foot), with a shared-strings part when given.
std::vector<Entrada> libro_de_piezas(std::uint64_t n, std::function<std::string(std::uint64_t)> pieza,
                                     const Entrada* textos = nullptr) {
  auto e = hostil::libro("", true);
  e[5].repetir = n;
  e[5].pieza = std::move(pieza);
  if (textos) {
    e[3].datos.insert(e[3].datos.find("</Relationships>"),
                      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    e.push_back(*textos);
  }
  return e;
}

std::function<std::string(std::uint64_t)> filas(std::uint64_t n, std::function<std::string(std::uint64_t)> fila) {
  return [n, fila](std::uint64_t i) {
    if (i == 0) return hostil::CABEZA_HOJA;
    if (i == n + 1) return hostil::PIE_HOJA;
    return fila(i);
  };
}

int crear(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  using prueba::zip_crudo::escribir;

  // 3.3 million rows, each one cell of a number.
  const std::uint64_t n3 = 3300000;
  escribir(dir + "/filas_3m.xlsx", libro_de_piezas(n3 + 2, filas(n3, [](std::uint64_t i) {
                                                      std::string r = std::to_string(i);
                                                      return "<row r=\"" + r + "\"><c><v>1</v></c></row>";
                                                    })));

  // 45 million empty shared strings, stored as they are; one cell uses the last.
  {
    Entrada sst("xl/sharedStrings.xml", "");
    sst.desinflar = false;
    const std::uint64_t n45 = 45000000;
    sst.datos.reserve(CABEZA_SST.size() + n45 * 5 + 8);
    sst.datos = CABEZA_SST;
    for (std::uint64_t i = 0; i < n45; ++i) sst.datos += "<si/>";
    sst.datos += "</sst>";
    escribir(dir + "/textos_vacios_45m.xlsx",
             libro_de_piezas(3, filas(1, [](std::uint64_t) {
                               return std::string(R"(<row r="4"><c r="A4" t="s"><v>44999999</v></c><c r="B4"><v>1</v></c></row>)");
                             }),
                             &sst));
  }

  // One shared string of 1 MB, used by 12,000 cells.
  {
    Entrada sst("xl/sharedStrings.xml", CABEZA_SST + "<si><t>" + std::string(1000000, 'a') + "</t></si></sst>");
    escribir(dir + "/texto_1mb_12k.xlsx", libro_de_piezas(12002, filas(12000, [](std::uint64_t i) {
                                                            std::string r = std::to_string(i + 3);
                                                            return "<row r=\"" + r + "\"><c r=\"A" + r +
                                                                   "\" t=\"s\"><v>0</v></c></row>";
                                                          }),
                                                          &sst));
  }

  // A 57 MB sheet of long texts that deflates about 121:1.
  using prueba::grandes::FILAS_LARGAS;
  escribir(dir + "/cadenas_largas.xlsx", libro_de_piezas(FILAS_LARGAS + 2, filas(FILAS_LARGAS, prueba::grandes::fila_larga)));
  for (auto& f : fs::directory_iterator(dir))
    std::printf("%s: %ju bytes\n", f.path().filename().c_str(), static_cast<std::uintmax_t>(f.file_size()));
  return 0;
}

int leer(const std::string& ruta) {
  try {
    json e = libro::leer(json::parse(MANIFIESTO), ruta);
    std::FILE* nada = std::fopen("/dev/null", "w");
    comun::escribir_json(json{{"ok", true}, {"estado", e}}, nada);
    std::fclose(nada);
    std::printf("leido: %zu filas\n", e["hojas"]["Datos"].size());
  } catch (const std::exception& x) {
    std::printf("rechazado: %s\n", x.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "crear") == 0) return crear(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "leer") == 0) return leer(argv[2]);
  std::fprintf(stderr, "uso: libros_hostiles crear <carpeta> | leer <libro.xlsx>\n");
  return 2;
}
