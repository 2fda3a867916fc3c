// Where the AI service is and what the program needs to reach it, from the environment.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace quill::oxvel {

inline constexpr std::uint16_t kPuertoDefecto = 8765;

struct AjustesOxvel {
  std::uint16_t puerto = kPuertoDefecto;  // on 127.0.0.1 only
  std::string clave;                      // "X-API-Key" of every POST; never logged or replied
  std::filesystem::path herramientas;     // tray program and indexer script
  std::filesystem::path bandera;          // folder of the busy-flag file
  std::string python = "python3";         // the indexer's interpreter
};

// QUILLMERE_OXVEL_PUERTO (1..65535, else 8765), QUILLMERE_OXVEL_CLAVE (empty),
// QUILLMERE_OXVEL_HERRAMIENTAS ("Oxvel" in the per-user data folder), QUILLMERE_OXVEL_BANDERA
// (the tools folder) and QUILLMERE_PYTHON ("python3"), read on every call.
AjustesOxvel ajustes_oxvel();

}  // namespace quill::oxvel
