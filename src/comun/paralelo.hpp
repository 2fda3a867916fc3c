// A bounded set of workers for per-pixel loops. Each index range is processed by exactly one
// worker with the same code as a serial loop, so results are bit-identical to one thread.
#pragma once
#include <cstddef>
#include <functional>

namespace quill {

// Workers used by en_paralelo at the most, over all callers at once (QUILLMERE_HILOS sets it;
// default: the processor count clamped to 1..8).
std::size_t hilos_de_calculo();

// Calls trabajo(desde, hasta) over [0, n) split into contiguous ranges of at least `minimo`
// indices; runs on the calling thread when n is small or no worker is free.
void en_paralelo(std::size_t n, std::size_t minimo,
                 const std::function<void(std::size_t desde, std::size_t hasta)>& trabajo);

}  // namespace quill
