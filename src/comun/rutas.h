// Paths: the program's own folder, joining, the checks that keep a template's
// files inside its folder, the comparable form of a path and file URIs.
// The pure functions take both Windows-form paths (drive letters, backslashes,
// server shares) and POSIX paths, so they behave the same on every platform.
#pragma once
#include <string>
#include <vector>

namespace comun {

// Folder of the running executable, links resolved (from /proc/self/exe; on
// Windows GetModuleFileNameW).
std::string carpeta_ejecutable();

// `a` joined with `b`; a `b` given with either slash is joined part by part,
// with the system's separator ("/"; "\" on Windows, so that a path built
// from the user's folder reads as a Windows path).
std::string unir(const std::string& a, const std::string& b);

// `carpeta` joined with one name exactly as the file system gave it, with the
// system's separator: a backslash in `nombre` stays a character (it is one on
// Linux).
std::string unir_nombre(const std::string& carpeta, const std::string& nombre);

// A plain name: non-empty, none of / \ :, and neither "." nor "..".
bool nombre_simple(const std::string& s);

// A folder-relative path: non-empty, not absolute, no drive, no ".." part;
// either slash may separate its parts.
bool ruta_relativa(const std::string& s);

// The parts of a path split at both / and \, empty parts dropped.
std::vector<std::string> partes(const std::string& s);

// Comparable form: absolute against `actual` (a folder), "." and ".." collapsed,
// repeated separators folded, "\" as separator, no trailing separator, lower case.
// "D:/Trabajo/./TEMP/" -> "d:\trabajo\temp"; "/tmp/x/" -> "\tmp\x".
std::string forma_comparable(const std::string& ruta, const std::string& actual);

// File URI of an absolute path, percent-encoded from UTF-8 with letters, digits
// and -._~/ kept: "D:\Caja Chica\a.html" -> "file:///D:/Caja%20Chica/a.html",
// "\\srv\share\a" -> "file://srv/share/a", "/home/año" -> "file:///home/a%C3%B1o".
// A POSIX path (one leading "/") keeps a backslash as a character of its
// name: "/p/a\b/v.html" -> "file:///p/a%5Cb/v.html".
std::string uri_de_archivo(const std::string& ruta_absoluta);

// Percent-encoding of UTF-8 bytes, keeping letters, digits and -._~/
std::string codificar_uri(const std::string& s);

// Last component of a name given by a page: after the last / or \ and after a
// drive ("C:x.zip" -> "x.zip").
std::string ultimo_componente(const std::string& nombre);

// The form in which a path reaches a Win32 call, in UTF-8: absolute against
// `actual` (a Windows folder such as "C:\Caja"), "\" as separator, "." and ".."
// collapsed and repeated separators folded (the prefix turns the system's own
// tidying off), under the "\\?\" prefix that lifts the 260-character limit:
//   "D:/Caja/./año/../x.xlsx"          -> "\\?\D:\Caja\x.xlsx"
//   "\\srv\share\a"                    -> "\\?\UNC\srv\share\a"
//   "datos\x" with actual "C:\Caja"    -> "\\?\C:\Caja\datos\x"
//   "\x" with actual "C:\Caja"         -> "\\?\C:\x"
// A path that has the prefix already is returned as it is. "" when `ruta` is
// relative and `actual` is no absolute Windows folder.
std::string ruta_win32(const std::string& ruta, const std::string& actual);

// The system's temporary folder (TMPDIR or /tmp; on Windows GetTempPathW's,
// without its trailing backslash).
std::string carpeta_temporal();

}  // namespace comun
