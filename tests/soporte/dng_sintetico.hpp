// Synthetic DNG files for tests: a little-endian TIFF with one IFD holding 16-bit,
// uncompressed sensor data (CFA mosaic, monochrome, or linear with several samples per pixel)
// and the DNG calibration tags a RAW decoder reads. Header-only.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill::prueba {

// XYZ (D65) -> linear sRGB: as a DNG ColorMatrix it declares a camera whose channels already
// are linear sRGB.
inline constexpr std::array<double, 9> kMatrizSrgb = {3.2404542, -1.5371385, -0.4985314,
                                                      -0.9692660, 1.8760108,  0.0415560,
                                                      0.0556434,  -0.2040259, 1.0572252};

enum class TipoDng { Cfa, Monocromo, Lineal };

struct DngSintetico {
  std::uint32_t ancho = 64;
  std::uint32_t alto = 64;
  TipoDng tipo = TipoDng::Cfa;
  std::uint16_t muestras_por_pixel = 3;  // Lineal only
  std::string cfa = "RGGB";              // Cfa only: 2 × 2 pattern, row by row, of R, G, B
  // Row by row, muestras() values per pixel. Empty: zeros.
  std::vector<std::uint16_t> datos;
  // BlackLevel: one value, one per sample (Lineal), or one per cell of the repeat pattern.
  std::vector<std::uint32_t> negro = {0};
  std::uint16_t negro_filas = 1, negro_columnas = 1;  // BlackLevelRepeatDim
  std::uint32_t blanco = 16383;
  bool con_neutral = true;
  std::array<double, 3> neutral = {1, 1, 1};  // AsShotNeutral
  std::vector<double> matriz = {kMatrizSrgb.begin(), kMatrizSrgb.end()};  // ColorMatrix1
  std::uint16_t iluminante = 21;  // CalibrationIlluminant1; 21 = D65
  std::string marca = "Quillcam";
  std::string modelo = "Q14 Prueba";
  std::uint16_t orientacion = 1;  // TIFF Orientation
  // Hostile form: the header declares the image but the file ends before its data.
  bool sin_datos = false;
  // Further IFD entries (replacing a built-in one with the same tag): ASCII text, or SHORT
  // or LONG values.
  struct Etiqueta {
    std::uint16_t etiqueta;
    std::string texto;
    std::vector<std::uint32_t> valores;
    bool cortos = false;
  };
  std::vector<Etiqueta> extra;

  std::uint16_t muestras() const {
    return tipo == TipoDng::Lineal ? muestras_por_pixel : std::uint16_t{1};
  }

  // Fills a CFA mosaic with one value per filter colour (R, G, B).
  void llenar_cfa(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    datos.assign(std::size_t(ancho) * alto, 0);
    for (std::uint32_t y = 0; y < alto; ++y)
      for (std::uint32_t x = 0; x < ancho; ++x) {
        char c = cfa.at((y % 2) * 2 + (x % 2));
        datos[std::size_t(y) * ancho + x] = c == 'R' ? r : c == 'G' ? g : b;
      }
  }

  // Fills every pixel with the same samples (Lineal) or the same value (Monocromo).
  void llenar_pixeles(const std::vector<std::uint16_t>& pixel) {
    datos.clear();
    datos.reserve(std::size_t(ancho) * alto * pixel.size());
    for (std::size_t i = 0; i < std::size_t(ancho) * alto; ++i)
      datos.insert(datos.end(), pixel.begin(), pixel.end());
  }

  std::vector<std::uint8_t> bytes() const;

  void escribir(const std::filesystem::path& ruta) const {
    auto b = bytes();
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!f) throw std::runtime_error("no se pudo escribir " + ruta.string());
  }
};

namespace detalle_dng {

enum Tipo : std::uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10 };

struct Entrada {
  std::uint16_t etiqueta;
  std::uint16_t tipo;
  std::uint32_t cuenta;
  std::vector<std::uint8_t> datos;
};

inline void poner16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void poner32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

class Ifd {
 public:
  void cortos(std::uint16_t t, const std::vector<std::uint16_t>& v) {
    Entrada e{t, SHORT, std::uint32_t(v.size()), {}};
    for (auto x : v) poner16(e.datos, x);
    agregar(std::move(e));
  }
  void largos(std::uint16_t t, const std::vector<std::uint32_t>& v) {
    Entrada e{t, LONG, std::uint32_t(v.size()), {}};
    for (auto x : v) poner32(e.datos, x);
    agregar(std::move(e));
  }
  void octetos(std::uint16_t t, const std::vector<std::uint8_t>& v) {
    agregar(Entrada{t, BYTE, std::uint32_t(v.size()), v});
  }
  void texto(std::uint16_t t, const std::string& s) {
    Entrada e{t, ASCII, std::uint32_t(s.size() + 1), {s.begin(), s.end()}};
    e.datos.push_back(0);
    agregar(std::move(e));
  }
  // Rationals with denominator 1,000,000 (signed or unsigned).
  void racionales(std::uint16_t t, const std::vector<double>& v, bool con_signo) {
    Entrada e{t, std::uint16_t(con_signo ? SRATIONAL : RATIONAL), std::uint32_t(v.size()), {}};
    for (double x : v) {
      auto n = static_cast<std::int64_t>(x * 1e6 + (x < 0 ? -0.5 : 0.5));
      poner32(e.datos, static_cast<std::uint32_t>(static_cast<std::int32_t>(n)));
      poner32(e.datos, 1000000);
    }
    agregar(std::move(e));
  }
  void agregar(Entrada e) {
    for (auto& x : entradas_)
      if (x.etiqueta == e.etiqueta) {
        x = std::move(e);
        return;
      }
    entradas_.push_back(std::move(e));
  }
  std::vector<Entrada>& entradas() { return entradas_; }

 private:
  std::vector<Entrada> entradas_;
};

}  // namespace detalle_dng

inline std::vector<std::uint8_t> DngSintetico::bytes() const {
  using namespace detalle_dng;
  const std::uint16_t spp = muestras();
  const std::size_t n_valores = std::size_t(ancho) * alto * spp;
  if (!sin_datos && !datos.empty() && datos.size() != n_valores)
    throw std::invalid_argument("DngSintetico: datos de tamaño incorrecto");
  const std::uint32_t bytes_imagen = std::uint32_t(n_valores * 2);

  Ifd ifd;
  ifd.largos(254, {0});
  ifd.largos(256, {ancho});
  ifd.largos(257, {alto});
  ifd.cortos(258, std::vector<std::uint16_t>(spp, 16));
  ifd.cortos(259, {1});
  ifd.cortos(262, {std::uint16_t(tipo == TipoDng::Cfa ? 32803 : 34892)});
  ifd.texto(271, marca);
  ifd.texto(272, modelo);
  ifd.largos(273, {0});  // patched below
  ifd.cortos(274, {orientacion});
  ifd.cortos(277, {spp});
  ifd.largos(278, {alto});
  ifd.largos(279, {bytes_imagen});
  ifd.cortos(284, {1});
  if (tipo == TipoDng::Cfa) {
    ifd.cortos(33421, {2, 2});
    std::vector<std::uint8_t> patron;
    for (char c : cfa) patron.push_back(c == 'R' ? 0 : c == 'G' ? 1 : 2);
    ifd.octetos(33422, patron);
  }
  ifd.octetos(50706, {1, 4, 0, 0});
  ifd.octetos(50707, {1, 1, 0, 0});
  ifd.texto(50708, marca + " " + modelo);
  if (tipo == TipoDng::Cfa) {
    ifd.octetos(50710, {0, 1, 2});
    ifd.cortos(50711, {1});
  }
  if (negro_filas != 1 || negro_columnas != 1) ifd.cortos(50713, {negro_filas, negro_columnas});
  ifd.largos(50714, negro);
  ifd.largos(50717, std::vector<std::uint32_t>(spp, blanco));
  if (!matriz.empty()) ifd.racionales(50721, matriz, true);
  if (con_neutral)
    ifd.racionales(50728,
                   tipo == TipoDng::Monocromo ? std::vector<double>{neutral[0]}
                                              : std::vector<double>(neutral.begin(), neutral.end()),
                   false);
  if (!matriz.empty()) ifd.cortos(50778, {iluminante});

  for (const auto& x : extra) {
    if (!x.texto.empty()) ifd.texto(x.etiqueta, x.texto);
    else if (x.cortos) ifd.cortos(x.etiqueta, std::vector<std::uint16_t>(x.valores.begin(), x.valores.end()));
    else ifd.largos(x.etiqueta, x.valores);
  }
  auto& e = ifd.entradas();
  std::sort(e.begin(), e.end(), [](const Entrada& a, const Entrada& b) { return a.etiqueta < b.etiqueta; });

  // Layout: header, IFD, out-of-line values, image data.
  const std::uint32_t pos_ifd = 8;
  const std::uint32_t tam_ifd = 2 + 12 * std::uint32_t(e.size()) + 4;
  std::uint32_t pos_extra = pos_ifd + tam_ifd;
  std::vector<std::uint8_t> extra;
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
  poner32(b, pos_ifd);
  poner16(b, std::uint16_t(e.size()));
  std::size_t pos_offset_tira = 0;
  for (auto& x : e) {
    poner16(b, x.etiqueta);
    poner16(b, x.tipo);
    poner32(b, x.cuenta);
    if (x.etiqueta == 273) pos_offset_tira = b.size();
    if (x.datos.size() <= 4) {
      auto d = x.datos;
      d.resize(4, 0);
      b.insert(b.end(), d.begin(), d.end());
    } else {
      poner32(b, pos_extra + std::uint32_t(extra.size()));
      extra.insert(extra.end(), x.datos.begin(), x.datos.end());
      if (extra.size() % 2) extra.push_back(0);
    }
  }
  poner32(b, 0);
  b.insert(b.end(), extra.begin(), extra.end());
  const std::uint32_t pos_imagen = std::uint32_t(b.size());
  for (int i = 0; i < 4; ++i) b[pos_offset_tira + i] = std::uint8_t(pos_imagen >> (8 * i));
  if (!sin_datos)
    for (std::size_t i = 0; i < n_valores; ++i) poner16(b, datos.empty() ? 0 : datos[i]);
  return b;
}

}  // namespace quill::prueba
