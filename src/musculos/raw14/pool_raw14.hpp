// A small process-wide pool of worker threads ("druvo-raw14-N") for the per-pixel passes.
#pragma once
#include <cstddef>
#include <functional>

namespace quill {

// Workers the pool may use besides the caller: QUILLMERE_RAW14_HILOS (1..64) when set, else
// the processor count clamped to 1..8; minus one for the calling thread.
unsigned hilos_raw14_por_defecto();

// Runs tarea(i) for every i in [0, n) on up to `hilos` threads, the calling thread included,
// and returns when all are done. Each i runs exactly once; which thread runs it is not fixed,
// so tareas must be independent. hilos <= 1 runs everything on the caller, in order.
// An exception from a tarea is rethrown here (the first one) after all others finished.
void en_paralelo(std::size_t n, unsigned hilos, const std::function<void(std::size_t)>& tarea);

}  // namespace quill
