// quillmere-studio: start-up runs until the window closes; the process then ends without
// running static destructors, since detached threads (server, connections, probe, drop
// ingest) may still be using shared state.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "estomago/soltar.hpp"
#include "main/arranque.hpp"

int main() {
  int estado = EXIT_FAILURE;
  try {
    quill::OpcionesArranque opciones;
    opciones.soltar = &quill::estomago::lanzar_hilo_soltar;  // window and web view drops alike
    estado = quill::arrancar_estudio(opciones);
  } catch (const std::exception& e) {
    std::cerr << "Quillmere Studio: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Quillmere Studio: error inesperado" << std::endl;
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(estado);
}
