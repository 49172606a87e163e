// The Windows layer's pure text rules, compiled on every system so that they
// are tested on Linux too:
//
//   ruta_de_uri(uri, windows)   the file a file: URI names ("" when none)
//   etiqueta_boton(t)           a button label with GTK's "_" mnemonic in Win32's "&" form
//   linea_de_ordenes(args)      a command line that CreateProcessW's program reads back as args
#pragma once
#include <string>
#include <vector>

namespace plataforma {

// The path that the file: URI `uri` names, percent-decoded, without its query
// and fragment. With `windows`: "file:///C:/Caja%20Chica/a" -> "C:\Caja Chica\a"
// and "file://srv/share/a" -> "\\srv\share\a" ("localhost" counts as no
// host); a path without a drive is none. Without: "file:///home/a%C3%B1o" ->
// "/home/año", and a host other than "localhost" is none. "" for no file: URI,
// a malformed %, or a NUL.
std::string ruta_de_uri(const std::string& uri, bool windows);

// A button label written with GTK's mnemonic ("_Reemplazar", "__" for a plain
// underscore) in the form a Win32 dialog reads: "&Reemplazar", with a plain
// "&" written "&&".
std::string etiqueta_boton(const std::string& t);

// One command line of `args` (UTF-8) quoted so that the started program's C
// runtime (and CommandLineToArgvW) reads back exactly `args`: an argument
// with a blank or quote, or an empty one, goes between quotes, with the
// backslashes before a quote, and those at its end, doubled.
std::string linea_de_ordenes(const std::vector<std::string>& args);

}  // namespace plataforma
