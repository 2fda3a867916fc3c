// How many threads of the program's worker set (comun/paralelo) the RAW decoder's passes use.
#pragma once

namespace quill {

// QUILLMERE_RAW14_HILOS (1..64) when set, else hilos_de_calculo(); the calling thread counts.
unsigned hilos_raw14_por_defecto();

}  // namespace quill
