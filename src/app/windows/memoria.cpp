#include "app/memoria.h"

namespace app {

// Windows' heap takes no such hints: its low-fragmentation heap already keeps
// and reuses what it grew, and large pages need a privilege that a normal user
// lacks. Nothing to do.
void preparar_memoria() {}

}  // namespace app
