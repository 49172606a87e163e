// Opening a zip archive (a workbook, a template package) by its UTF-8 name on
// every system: on Windows through the UTF-16 "\\?\" form of the path, so that
// accents and long paths work whatever the code page.
//
//   abrir_zip(ruta, banderas, error, sistema)   zip_open with its reasons
#pragma once
#include <zip.h>

#include <string>

namespace libro {

// The archive at `ruta` opened with libzip's `banderas` (ZIP_RDONLY, ...), or
// nullptr with libzip's error code in `error` and, for a failure of the
// system (no such file, no permission, a sharing violation), its errno in
// `sistema` (0 when the system reported none).
zip_t* abrir_zip(const std::string& ruta, int banderas, int& error, int& sistema);

}  // namespace libro
