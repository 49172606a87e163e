// The system's failures in the user's words. strerror speaks English under the
// C locale; for the errno values a user meets (disk full, no permission, a
// read-only disk, a missing file, a failing disk, too many open files) this
// gives the cause in Spanish and what to do, and keeps the system's own text
// as the detail.
//
//   explicar(que, err)   "<que>: <cause> (<strerror>). <what to do>"; with an
//                        errno of no known cause, "<que> (<strerror>). <advice>"
//   explicar(que, ec)    the same for a std::error_code (errno when it is one)
//   tipo_de_fallo(err)   a short Spanish name of the failure ("Disco lleno"),
//                        empty for an errno of no known cause
#pragma once
#include <string>
#include <system_error>

namespace comun {

std::string explicar(const std::string& que, int err);
std::string explicar(const std::string& que, const std::error_code& ec);
std::string tipo_de_fallo(int err);

}  // namespace comun
