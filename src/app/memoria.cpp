#include "app/memoria.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace app {

void preparar_memoria() {
  constexpr size_t CRECIDA = size_t(64) << 20;
  constexpr uintptr_t PAGINA_GRANDE = uintptr_t(2) << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // a sheet's inflated buffer stays on the heap
  mallopt(M_TOP_PAD, CRECIDA);           // the heap grows in 64 MiB steps...
  mallopt(M_TRIM_THRESHOLD, 4 * CRECIDA);  // ...and keeps what it grew
  char* antes = static_cast<char*>(sbrk(0));
  // A block larger than any free space the heap has yet: it grows now. The
  // pointer is volatile so that the allocation is not optimised away.
  void* volatile bloque = std::malloc(size_t(1) << 20);
  char* despues = static_cast<char*>(sbrk(0));
  uintptr_t desde = (reinterpret_cast<uintptr_t>(antes) + PAGINA_GRANDE - 1) & ~(PAGINA_GRANDE - 1);
  uintptr_t hasta = reinterpret_cast<uintptr_t>(despues) & ~(PAGINA_GRANDE - 1);
  if (despues != reinterpret_cast<char*>(-1) && hasta > desde)
    madvise(reinterpret_cast<void*>(desde), hasta - desde, MADV_HUGEPAGE);  // a hint: failure changes nothing
  std::free(bloque);
}

}  // namespace app
