// DatosSensor: what the RAW decoder delivers for one file, as one plain record, so that all
// the frame arithmetic runs (and is tested) without files or a decoder.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quill {

struct Racional {
  std::uint32_t num = 0;
  std::uint32_t den = 1;
};

// Side of the colour-index table: the pattern repeats within 48 rows and columns.
inline constexpr std::uint32_t kLadoPatron = 48;

// Colour index of a site with no colour filter (monochrome, or several values per site).
inline constexpr std::uint8_t kColorSinFiltro = 6;

struct DatosSensor {
  std::uint32_t ancho = 0;  // visible sensor area, sites
  std::uint32_t alto = 0;

  // Samples: 16-bit integers, or 32-bit floats when `flotantes`. Site (fila, col) has its
  // `valores_por_sitio` values at inicio + fila * paso + col * valores_por_sitio.
  // paso 0 means ancho * valores_por_sitio (rows packed).
  std::span<const std::uint16_t> enteros;
  std::span<const float> reales;
  bool flotantes = false;
  std::size_t inicio = 0;
  std::size_t paso = 0;
  // 1: one value per site (a mosaic or monochrome); 3 or 4: R, G, B (, unused) per pixel.
  std::uint32_t valores_por_sitio = 1;

  // Colour index at (fila % 48, col % 48): 0 red, 1 green, 2 blue, 3 second green or fourth
  // colour, kColorSinFiltro for a site without colour filter.
  std::array<std::uint8_t, kLadoPatron * kLadoPatron> colores{};
  std::string patron;

  // One entry for every colour index, or four (index 0..3).
  std::vector<Racional> negros;
  std::vector<std::uint32_t> blancos;
  std::array<float, 4> balance{};                      // as-shot R, G, B, fourth
  std::array<std::array<float, 3>, 3> xyz_a_camara{};  // row i = camera channel i
  std::string marca;
  std::string modelo;

  std::size_t paso_fila() const {
    return paso ? paso : std::size_t(ancho) * valores_por_sitio;
  }
  std::uint8_t color(std::uint32_t fila, std::uint32_t col) const {
    return colores[(fila % kLadoPatron) * kLadoPatron + col % kLadoPatron];
  }
};

// Fills `colores` with a repeating pattern of `filas` × `columnas` indices, row by row.
inline void poner_patron(DatosSensor& d, std::uint32_t filas, std::uint32_t columnas,
                         const std::vector<std::uint8_t>& indices) {
  for (std::uint32_t y = 0; y < kLadoPatron; ++y)
    for (std::uint32_t x = 0; x < kLadoPatron; ++x)
      d.colores[y * kLadoPatron + x] = indices[(y % filas) * columnas + x % columnas];
}

}  // namespace quill
