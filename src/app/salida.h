// The program's standard streams: what each system needs before anything is
// printed, and the bridge's own channel.
//
//   preparar_salida(texto)   on Windows: binary streams, UTF-8 in the console,
//                            and for a windowed build a console to print in
//   salida_del_protocolo()   a stream on the original standard output; the
//                            standard output itself then goes to standard error
#pragma once
#include <cstdio>

namespace app {

// Call first in main(). On Linux it does nothing. On Windows standard input,
// output and error become binary ("\n" stays "\n" in the bridge's protocol)
// and the console shows UTF-8 (SetConsoleOutputCP: the C locale is left alone,
// so numbers keep their point). With `texto` (--version, --help) a windowed
// build that was started without standard streams prints in the console it
// was started from, when there is one.
void preparar_salida(bool texto);

// The bridge's channel: a fully buffered stream on the original standard
// output, after which the descriptor of standard output is standard error's,
// so that no other line reaches the protocol. nullptr when that fails.
std::FILE* salida_del_protocolo();

}  // namespace app
