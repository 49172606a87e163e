// Where the program's own read-only files and the user's data live, decided by
// the layout of the folders around the executable, so that one binary works
// from the build folder, from a folder a user unpacked and from a package.
//
//   decidir(entorno)        pure: resource folder, home folder and the folder
//                           that seeds the home folder's Plantillas/
//   observar(exe)           the facts decidir() needs, read from the system
//   carpetas()              decidir(observar(folder of the running executable))
//   datos_de_usuario(x, h)  $XDG_DATA_HOME/cuadrix, or <home>/.local/share/cuadrix
//   sembrar(origen, dest)   copies a templates folder into place once
//   MARCA_INSTALADO         the file the Windows installer writes beside the
//                           executable
#pragma once
#include <string>

namespace comun {

struct Entorno {
  std::string exe;             // folder of the executable
  bool web_al_lado = false;    // <exe>/web is a folder: build folder or unpacked copy
  bool web_instalada = false;  // <exe>/../share/cuadrix/web is a folder: installed
  bool exe_escribible = false; // the user may create files in <exe> (access(2), real ids)
  std::string xdg_data_home;   // $XDG_DATA_HOME as given ("" when unset)
  std::string home;            // $HOME, or the user's folder from the password database
  // Windows only:
  bool windows = false;          // the Windows rules apply (below)
  bool marca_instalado = false;  // <exe>\instalado.txt exists: the installer put the program there
  std::string documentos;        // the user's Documents folder; "" when unknown
};

// Written by the Windows installer beside the executable; its presence, not
// its content, marks an installed program.
inline constexpr const char* MARCA_INSTALADO = "instalado.txt";

struct Carpetas {
  std::string recursos;  // holds web/ (installed: also the example templates)
  std::string casa;      // home folder: Plantillas/, Exportado/, ajustes.json
  std::string semilla;   // a Plantillas/ folder copied into casa when casa has none; "" none
};

// The user's data folder for Cuadrix: $XDG_DATA_HOME/cuadrix when that variable
// holds an absolute path, else <home>/.local/share/cuadrix; "" without either.
std::string datos_de_usuario(const std::string& xdg_data_home, const std::string& home);

// The layout decides, not write permission (root may write anywhere):
// - web/ beside the executable: the executable's folder holds both the
//   resources and the user's data, unless the user cannot write there; then
//   the data go to the user's data folder, seeded from the folder's Plantillas/.
// - else ../share/cuadrix/web: installed; resources in ../share/cuadrix, data
//   in the user's data folder, seeded from the installed example templates.
// - neither: the executable's folder, as for an unpacked copy.
// Without a user's data folder the executable's folder stays the home folder.
// On Windows the resources are always beside the executable (web\), and the
// home folder is too, unless the installer's mark is there or the user cannot
// write there: then it is <Documents>\Cuadrix, seeded from <exe>\Plantillas
// (unless the Documents folder is unknown).
Carpetas decidir(const Entorno& e);

// The facts about the folder `exe` and the user (observar.cpp, or its Windows
// twin, which sets `windows`).
Entorno observar(const std::string& exe);
Carpetas carpetas();

// Copies the folder `origen` to `destino` when `destino` does not exist, through
// a temporary sibling renamed into place, so that a copy cut short never passes
// for a seeded folder. Returns false with `error` set when the copy failed; a
// missing `origen` or an existing `destino` is not a failure (nothing is copied).
bool sembrar(const std::string& origen, const std::string& destino, std::string& error);

}  // namespace comun
