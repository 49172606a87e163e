// The end of a run: one last write of every template whose last workbook
// write failed, so that closing never drops changes silently, and then a copy
// of whatever still could not be written.
//
//   ultima_escritura()     writes each such template again; the templates that still
//                          could not be saved, as "<name> (<reason>)"
//   copias_sin_guardar()   writes each template whose last write still failed to an
//                          unsaved copy in its backup folder (registro/sin_guardar.h),
//                          which the next start's launcher names; one line each for
//                          the user, saying where the changes are or why they are not
//
// Every way the program ends, but being killed outright, calls both in this
// order: the window's close button (after "Cerrar sin guardar" too), the
// signals that ask it to end, the bridge driver's end and the self-test's.
#pragma once
#include <string>
#include <vector>

namespace app {

std::vector<std::string> ultima_escritura();
std::vector<std::string> copias_sin_guardar();

}  // namespace app
