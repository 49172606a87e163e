// How the program's heap is set up before anything else runs.
//
//   preparar_memoria()   large buffers from the heap, which grows once by
//                        64 MiB, is kept, and asks for 2 MiB pages
#pragma once

namespace app {

// Reading a 10,000-row workbook touches some 2,500 fresh 4 KiB pages (the
// inflated sheet, the rows in memory, the snapshot); on some virtual machines
// each first touch costs 15–20 µs. Here the sheet buffer comes from the heap
// (so that the snapshot reuses its pages once it is freed), and the heap is
// grown at once and marked for transparent huge pages, so that those touches
// are a few dozen. Where the system offers no huge pages on request the mark
// is ignored and only the first two steps apply. Call it first in main().
// On Windows it does nothing (windows/memoria.cpp says why).
void preparar_memoria();

}  // namespace app
