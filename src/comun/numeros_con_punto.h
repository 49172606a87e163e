// Numbers with a point whatever the process's locale. The window's toolkit
// sets the locale from the desktop, and under a Spanish one the C library's
// number formatting (printf's %f, %g, %G) and reading (strtod) use a decimal
// comma. Code that must write or read numbers through them, or that hands
// numbers to a library that does (the workbook writer), holds a guard:
//
//   Numeros_con_punto g;   while `g` lives, the C library's number formatting
//                          and reading on this thread follow the "C" locale;
//                          other threads and the process's locale are left as
//                          they are
//
// On Linux this is a thread's own locale (uselocale); another system gives the
// same guard its own way.
#pragma once

namespace comun {

struct Numeros_con_punto {
  Numeros_con_punto();
  ~Numeros_con_punto();
  Numeros_con_punto(const Numeros_con_punto&) = delete;
  Numeros_con_punto& operator=(const Numeros_con_punto&) = delete;

 private:
  void* previo;  // the thread's locale before the guard
};

}  // namespace comun
