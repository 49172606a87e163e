// The end of a run: one last write of every template whose last workbook
// write failed, so that closing never drops changes silently.
//
//   ultima_escritura()   writes each such template again; the templates that still
//                        could not be saved, as "<name> (<reason>)"
#pragma once
#include <string>
#include <vector>

namespace app {

std::vector<std::string> ultima_escritura();

}  // namespace app
