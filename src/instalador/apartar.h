// Workbooks set aside while a template is installed over an installed one, and
// how they come back, right after the install or at the next start when a
// crash or kill cut it short.
//
//   apartar(id, carpeta, libros, llevar)  copies each workbook into Respaldos/<id>/
//                                         ("apartado-<fecha hora>-<nombre>", never
//                                         over an earlier copy), makes the dated
//                                         backup, and records it all (flushed to
//                                         disk) before anything is extracted
//   terminar(ap)                          checks every recorded workbook; one that
//                                         is missing comes back from its copy (a
//                                         file beside it, renamed into place); then
//                                         the record goes, and each copy that a
//                                         workbook in place matches
//   recuperar_instalaciones()             at start: removes the half-written files
//                                         (".cx-parcial") of any install cut short
//                                         and runs terminar() for every record
//                                         left behind; one line each on stdout
//   libro_instalado(carpeta)              the workbook the installed manifest names
//
// The copies are never pruned with the dated backups (respaldos.h) and stay,
// with their record, whenever a workbook could not be put back.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace instalador {

struct LibroApartado {
  std::string ruta;      // where the workbook must be after the install (full path)
  std::string apartado;  // full path of the copy set aside
  unsigned modo = 0644;  // the workbook's file mode, given back with it
  std::string desde;     // for a workbook carried to a new name: the workbook it comes from
};

struct Apartado {
  std::string id, carpeta;  // the template and its folder
  std::string registro;     // full path of the record
  std::vector<LibroApartado> libros;
};

struct Llevar {
  std::string desde, hacia;  // full paths: the installed workbook and the package's new name
};

// Sets aside every existing file of `libros` (full paths inside `carpeta`); with
// `llevar`, also records that the workbook at llevar.desde goes to llevar.hacia.
// Nothing when no workbook exists. Throws std::runtime_error (Spanish text, no
// record left behind) when a copy or the record cannot be written.
std::optional<Apartado> apartar(const std::string& id, const std::string& carpeta,
                                const std::vector<std::string>& libros, const std::optional<Llevar>& llevar);

struct Final {
  std::vector<std::string> devueltos;  // workbooks put back from their copies
  std::vector<std::string> fallos;     // one Spanish sentence per workbook that could not be,
                                       // naming its copy by full path
  std::vector<std::string> conservados;  // copies kept because no workbook in place matches them
};

// Finishes what `ap` set aside. A carried copy whose manifest never came (the
// install stopped before it) is removed again when it still equals its source;
// a missing workbook is put back. With no failures the record goes, and so does
// every copy that a workbook in place matches byte for byte (the others stay,
// listed in `conservados`); after a failure both stay for the next start.
Final terminar(const Apartado& ap);

// Removes the half-written files that interrupted installs left under
// <home>/Plantillas, then finds the records they left in <home>/Respaldos and
// finishes each; prints one line per record to standard output and returns them.
std::vector<std::string> recuperar_instalaciones();

// Full path of the workbook named by the manifest in `carpeta`: its `xlsx`,
// or "datos.xlsx" when the key is missing or the manifest cannot be used; ""
// when `xlsx` is the empty text.
std::string libro_instalado(const std::string& carpeta);

}  // namespace instalador
