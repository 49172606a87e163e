// Backups a user can find: copies of a template's workbook in the home
// folder's Respaldos/<folder of the template id>/.
//
//   nombre_de_carpeta(id)        the folder name that stands for this id alone
//   carpeta_respaldos(id)        <home>/Respaldos/<that name>, created when missing
//   respaldar(id, libro)         copies the workbook into that folder, named after the
//                                time the copy is taken; none when the newest copy
//                                holds the same bytes; then prunes the folder
//   respaldar_si_otro_dia(id, libro)
//                                the same, only when the workbook's last change is
//                                dated another day than today (earlier or later)
//   nombre_libre(carpeta, tronco, ext)
//                                "<tronco><ext>", or "<tronco> (n)<ext>" with the first
//                                n from 2 that no file in `carpeta` holds
//   limpiar_a_medias()           at start: removes the half-made files that a run
//                                ended while copying left in Respaldos
//
// A backup is named "<name> (respaldo AAAA-MM-DD HH.MM.SS)<ext>", the local time
// it was taken, with " (n)" before the extension when that name is taken; the
// file keeps the workbook's modification time. Pruning goes by the time in the
// name: the newest MAXIMO_RESPALDOS stay, and so does the newest of each of the
// last DIAS_RESPALDOS days (today included). Only such backups are ever pruned:
// the dated copies that earlier versions named "<name> AAAA-MM-DD HH.MM.SS<ext>",
// the unsaved copies (sin_guardar.h), workbooks an install set aside, and any
// other file stay until the user removes them. Folders named by earlier
// versions' rule stay as they are, with everything in them.
#pragma once
#include <string>

namespace registro {

inline constexpr int MAXIMO_RESPALDOS = 30;
inline constexpr int DIAS_RESPALDOS = 30;

// The id percent-encoded: every byte outside a-z, 0-9 and "-" becomes "%XX"
// (capital hex digits). So no two ids share a folder, not even where letter
// case is folded (Windows, macOS), and every name is a valid Windows folder
// name: the device names CON, PRN, AUX, NUL, COM0-9 and LPT0-9 get their first
// letter encoded, the empty id is "%", and an encoding longer than 200
// characters is cut and ends in "~" and the SHA-256 of the id.
std::string nombre_de_carpeta(const std::string& id);

// Throws std::runtime_error (Spanish text) when the folder cannot be created.
std::string carpeta_respaldos(const std::string& id);

// Full path of the copy made, or of the newest backup when it holds the same
// bytes as the workbook; "" when there is no workbook at `libro`. Throws
// std::runtime_error (Spanish text) when the copy cannot be written; a failed
// copy leaves no file under a backup's name.
std::string respaldar(const std::string& id, const std::string& libro);

// As respaldar, but only when the workbook's modification time falls on
// another local date than today's; "" otherwise.
std::string respaldar_si_otro_dia(const std::string& id, const std::string& libro);

// Full path of the first free name, as above.
std::string nombre_libre(const std::string& carpeta, const std::string& tronco, const std::string& ext);

// Removes ".respaldo-<n>.parcial" copies and the ".tmp" files of unsaved copies
// from every folder in <home>/Respaldos, and the record's half-written file
// (sin_guardar.h). Call at start, once this program holds the home folder.
void limpiar_a_medias();

// Copies `origen` to `destino`, a new private file (never an existing one),
// flushed to disk. Throws std::runtime_error (Spanish text) and leaves nothing
// under `destino` when it fails.
void copiar_a_nuevo(const std::string& origen, const std::string& destino);

}  // namespace registro
