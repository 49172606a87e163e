// Backups a user can find: dated copies of a template's workbook in the home
// folder's Respaldos/<template id>/.
//
//   carpeta_respaldos(id)        <home>/Respaldos/<id made safe>, created when missing
//   nombre_de_carpeta(id)        the id made safe as one folder name
//   respaldar(id, libro)         copies the workbook into that folder, named after
//                                the date and time of the version it holds; keeps
//                                the newest MAXIMO_RESPALDOS dated copies
//   respaldar_si_otro_dia(id, libro)
//                                the same, only when the workbook's last change was
//                                on an earlier day than today
//
// Only the dated copies that respaldar makes ("<name> AAAA-MM-DD HH.MM.SS<ext>",
// with " (n)" before the extension when that name is taken) are ever pruned;
// any other file in the folder (a workbook an install set aside) is left alone.
#pragma once
#include <string>

namespace registro {

inline constexpr int MAXIMO_RESPALDOS = 30;

std::string nombre_de_carpeta(const std::string& id);

// Throws std::runtime_error (Spanish text) when the folder cannot be created.
std::string carpeta_respaldos(const std::string& id);

// Full path of the copy made, or "" when there is no workbook at `libro`.
// Throws std::runtime_error (Spanish text) when the copy cannot be written;
// a failed copy leaves no partial file under a backup's name.
std::string respaldar(const std::string& id, const std::string& libro);

// As respaldar, but only when the workbook's modification time falls on an
// earlier local day than today; "" otherwise.
std::string respaldar_si_otro_dia(const std::string& id, const std::string& libro);

// Copies `origen` to `destino`, a new private file (never an existing one),
// flushed to disk. Throws std::runtime_error (Spanish text) and leaves nothing
// under `destino` when it fails.
void copiar_a_nuevo(const std::string& origen, const std::string& destino);

}  // namespace registro
