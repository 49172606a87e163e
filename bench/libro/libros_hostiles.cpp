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

int crear(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  using prueba::grandes::libro_de_filas;
  using prueba::zip_crudo::escribir;

  // 3.3 million rows, each one cell of a number.
  const std::uint64_t n3 = 3300000;
  escribir(dir + "/filas_3m.xlsx", libro_de_filas(n3, [](std::uint64_t i) {
             return "<row r=\"" + std::to_string(i) + "\"><c><v>1</v></c></row>";
           }));

  // 45 million empty shared strings, stored as they are; one cell uses the last.
  {
    Entrada sst("xl/sharedStrings.xml", "");
    sst.desinflar = false;
    const std::uint64_t n45 = 45000000;
    sst.datos.reserve(prueba::grandes::CABEZA_TEXTOS.size() + n45 * 5 + 8);
    sst.datos = prueba::grandes::CABEZA_TEXTOS;
    for (std::uint64_t i = 0; i < n45; ++i) sst.datos += "<si/>";
    sst.datos += "</sst>";
    escribir(dir + "/textos_vacios_45m.xlsx", libro_de_filas(1, [](std::uint64_t) {
               return std::string(R"(<row r="4"><c r="A4" t="s"><v>44999999</v></c><c r="B4"><v>1</v></c></row>)");
             }, &sst));
  }

  // One shared string of 1 MB, used by 12,000 cells.
  {
    Entrada sst("xl/sharedStrings.xml", prueba::grandes::CABEZA_TEXTOS + "<si><t>" + std::string(1000000, 'a') + "</t></si></sst>");
    escribir(dir + "/texto_1mb_12k.xlsx", libro_de_filas(12000, [](std::uint64_t i) {
               std::string r = std::to_string(i + 3);
               return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>0</v></c></row>";
             }, &sst));
  }

  // A 57 MB sheet of long texts that deflates about 121:1.
  using prueba::grandes::FILAS_LARGAS;
  escribir(dir + "/cadenas_largas.xlsx", libro_de_filas(FILAS_LARGAS, prueba::grandes::fila_larga));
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
