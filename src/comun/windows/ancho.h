// What every Windows file of the program needs to speak to the system: UTF-16
// text and paths, and the C library's errno for a Win32 error.
//
//   ancho(t)        UTF-16 of UTF-8 text
//   estrecho(w)     UTF-8 of UTF-16 text
//   ancho_ruta(r)   the "\\?\" UTF-16 form of a path (ruta_win32 against the
//                   current folder)
//   errno_de(e)     the errno closest to a GetLastError() value
#pragma once
#include <string>

namespace comun {

std::wstring ancho(const std::string& utf8);
std::string estrecho(const std::wstring& utf16);
std::wstring ancho_ruta(const std::string& ruta);

// ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND -> ENOENT; ERROR_ALREADY_EXISTS
// and ERROR_FILE_EXISTS -> EEXIST; a sharing or lock violation and access
// denied -> EACCES; a full disk -> ENOSPC; anything else -> EIO.
int errno_de(unsigned long error);

}  // namespace comun
