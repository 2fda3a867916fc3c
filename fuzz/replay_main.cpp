// Replay entry point for fuzz targets built without libFuzzer: runs the target once over
// every file named on the command line, or over every file inside a named folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> archivos;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::directory_iterator(argv[i], ec))
        if (e.is_regular_file(ec)) archivos.push_back(e.path());
    } else {
      archivos.emplace_back(argv[i]);
    }
  }
  std::sort(archivos.begin(), archivos.end());
  if (archivos.empty()) {
    std::fprintf(stderr, "sin entradas que reproducir\n");
    return 2;
  }
  for (const auto& p : archivos) {
    std::ifstream f(p, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "no se pudo leer %s\n", p.c_str());
      return 2;
    }
    const std::string datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // An exact-size heap copy, so a read past the end is caught by a sanitizer build.
    std::vector<std::uint8_t> copia(datos.begin(), datos.end());
    LLVMFuzzerTestOneInput(copia.data(), copia.size());
  }
  std::printf("%zu entradas reproducidas\n", archivos.size());
  return 0;
}
