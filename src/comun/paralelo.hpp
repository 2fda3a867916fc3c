// The program's one set of workers ("druvo-calculo-N") for per-pixel loops and the RAW
// decoder's passes. Each index range is processed by exactly one thread with the same code as
// a serial loop, so results are bit-identical to one thread.
#pragma once
#include <cstddef>
#include <functional>

namespace quill {

// Threads a call may use at the most, the caller included: QUILLMERE_HILOS (1..256) when set,
// else every processor this process may run on.
std::size_t hilos_de_calculo();

// Calls trabajo(desde, hasta) over [0, n) in consecutive pieces of `pieza` indices (the last
// one may be shorter), each handed to the next thread that comes free; at most `hilos` threads
// (the calling one included) work on this call, and it returns when every piece is done.
// n <= pieza or hilos <= 1 runs everything on the caller, in order. Calls may nest and may come
// from several threads at once. An exception from a piece is rethrown here (the first one)
// after the other pieces ran.
void en_paralelo(std::size_t n, std::size_t pieza,
                 const std::function<void(std::size_t desde, std::size_t hasta)>& trabajo,
                 std::size_t hilos = hilos_de_calculo());

}  // namespace quill
