/*
 * Counts live guards per thread, so nested guards keep the fastest level until the last one ends.
 */
#include "libro/compresion.h"

#include <zlib.h>

namespace {
thread_local int rapida = 0;
}

namespace libro {

Compresion_rapida::Compresion_rapida() { ++rapida; }
Compresion_rapida::~Compresion_rapida() { --rapida; }

int nivel_de_compresion(int nivel) { return rapida > 0 && nivel == Z_DEFAULT_COMPRESSION ? Z_BEST_SPEED : nivel; }

}  // namespace libro
