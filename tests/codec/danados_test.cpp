// Hostile and damaged inputs: size bombs, every truncation, JPEG warnings, per-call error texts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <thread>
#include <vector>

#include "codec/ayudas.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "soporte/crc32.hpp"

namespace quill::codec {
namespace {

using prueba::patron;

// --- small byte builders for hand-made headers ---

void u32be(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void u16le(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
void u32le(std::string& s, std::uint32_t v) {
  u16le(s, static_cast<std::uint16_t>(v));
  u16le(s, static_cast<std::uint16_t>(v >> 16));
}
void trozo_png(std::string& s, std::string_view tipo, std::string_view datos) {
  u32be(s, static_cast<std::uint32_t>(datos.size()));
  const std::string cuerpo = std::string(tipo) + std::string(datos);
  s += cuerpo;
  u32be(s, quill::prueba::crc32(cuerpo));
}

// A PNG of 77 bytes announcing 65535 x 65535 RGB (12 GiB of pixels).
std::string bomba_png() {
  std::string s = "\x89PNG\r\n\x1A\n";
  std::string ihdr;
  u32be(ihdr, 65535);
  u32be(ihdr, 65535);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  trozo_png(s, "IHDR", ihdr);
  trozo_png(s, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  trozo_png(s, "IEND", "");
  return s;
}

// A real small JPEG whose frame header is patched to 65500 x 65500, the most libjpeg reads
// (4.3 G pixels).
std::string bomba_jpeg() {
  std::string s = codificar_jpeg(patron(16, 16, 3, 8), 75).valor();
  const auto sof = s.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  for (std::size_t i = sof + 5; i < sof + 9; i += 2) {
    s[i] = '\xFF';
    s[i + 1] = '\xDC';
  }
  return s;
}

// A baseline TIFF of 134 bytes: one 16-byte strip, tags announcing 65535 x 65535 grey.
std::string bomba_tiff() {
  std::string s = "II*";
  s.push_back('\0');
  u32le(s, 8);
  struct Entrada {
    std::uint16_t tag, tipo;
    std::uint32_t valor;
  };
  const std::uint32_t datos = 8 + 2 + 9 * 12 + 4;
  const Entrada e[] = {{256, 4, 65535}, {257, 4, 65535}, {258, 3, 8},  {259, 3, 1},    {262, 3, 1},
                       {273, 4, datos}, {277, 3, 1},     {278, 4, 65535}, {279, 4, 16}};
  u16le(s, 9);
  for (const auto& x : e) {
    u16le(s, x.tag);
    u16le(s, x.tipo);
    u32le(s, 1);
    if (x.tipo == 3) {
      u16le(s, static_cast<std::uint16_t>(x.valor));
      u16le(s, 0);
    } else {
      u32le(s, x.valor);
    }
  }
  u32le(s, 0);
  s += std::string(16, '\x80');
  return s;
}

// WebP extended header announcing a 65535 x 65535 canvas, followed by a 1 x 1 lossless image.
std::string bomba_webp_vp8x() {
  std::string cuerpo = "WEBPVP8X";
  u32le(cuerpo, 10);
  u32le(cuerpo, 0);
  for (int k = 0; k < 2; ++k) {
    const std::uint32_t v = 65534;
    cuerpo.push_back(static_cast<char>(v));
    cuerpo.push_back(static_cast<char>(v >> 8));
    cuerpo.push_back(static_cast<char>(v >> 16));
  }
  const std::string pequena = codificar_webp_sin_perdida(patron(1, 1, 3, 8)).valor();
  cuerpo += pequena.substr(12);  // its VP8L chunk
  std::string s = "RIFF";
  u32le(s, static_cast<std::uint32_t>(cuerpo.size()));
  return s + cuerpo;
}

// The largest size a lossless WebP header can state (16384 x 16384), with no image data.
std::string webp_vp8l_maximo_sin_datos() {
  std::string cuerpo = "WEBPVP8L";
  u32le(cuerpo, 5);
  cuerpo.push_back('\x2F');
  const std::uint32_t bits = 16383u | (16383u << 14);  // width-1, height-1, no alpha, version 0
  u32le(cuerpo, bits);
  cuerpo.push_back('\0');  // pad to an even chunk size
  std::string s = "RIFF";
  u32le(s, static_cast<std::uint32_t>(cuerpo.size()));
  return s + cuerpo;
}

TEST(Bombas, CabecerasDe65535AlCuadradoFallanAntesDeReservar) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    Formato formato;
    const char* lado;
  };
  const Caso casos[] = {{"PNG", bomba_png(), Formato::png, "65535"},
                        {"JPEG", bomba_jpeg(), Formato::jpeg, "65500"},
                        {"TIFF", bomba_tiff(), Formato::tiff, "65535"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_LT(c.bytes.size(), 1024u);
    EXPECT_EQ(detectar_formato(c.bytes), c.formato);
    auto r = decodificar(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("demasiado grande"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.lado), std::string::npos) << r.error();
  }
  // The header reader states the size without the limit (callers use it for layout only).
  auto dims = leer_dimensiones_jpeg(bomba_jpeg());
  ASSERT_TRUE(dims) << dims.error();
  EXPECT_EQ(dims->ancho, 65500u);
  // Scaled decoding checks the full announced size, not the scaled one.
  EXPECT_FALSE(decodificar_jpeg(bomba_jpeg(), 8));
}

TEST(Bombas, WebpNoPuedeAnunciarMasDeLoQueAdmite) {
  for (const std::string& b : {bomba_webp_vp8x(), webp_vp8l_maximo_sin_datos()}) {
    EXPECT_EQ(detectar_formato(b), Formato::webp);
    auto r = decodificar(b);
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().rfind("WebP: ", 0), 0u) << r.error();
    }
  }
}

struct Muestra {
  const char* nombre;
  std::string bytes;
};
std::vector<Muestra> muestras() {
  return {
      {"JPEG", codificar_jpeg(prueba::degradado(64, 48), 85).valor()},
      {"PNG", codificar_png(patron(40, 30, 3, 8)).valor()},
      {"PNG16", codificar_png(patron(20, 10, 4, 16)).valor()},
      {"TIFF", codificar_tiff(patron(40, 30, 3, 16)).valor()},
      {"WebP", codificar_webp_sin_perdida(patron(40, 30, 4, 8)).valor()},
  };
}

TEST(Truncados, CadaPrefijoFallaLimpioOEsUnJpegConAdvertencia) {
  for (const auto& m : muestras()) {
    SCOPED_TRACE(m.nombre);
    auto entero = decodificar(m.bytes);
    ASSERT_TRUE(entero) << entero.error();
    ASSERT_TRUE(entero->advertencia.empty()) << entero->advertencia;
    const std::size_t n = m.bytes.size();
    const std::size_t paso = std::max<std::size_t>(1, n / 500);
    for (std::size_t k = 0; k < n; k = (k + paso < n - 3) ? k + paso : k + 1) {
      const std::string_view prefijo(m.bytes.data(), k);
      auto r = decodificar(prefijo);
      if (!r) {
        EXPECT_FALSE(r.error().empty());
        continue;
      }
      // Only TurboJPEG recovers a cut stream, and then it says so.
      EXPECT_EQ(r->formato, Formato::jpeg) << "prefijo de " << k << " bytes aceptado";
      EXPECT_FALSE(r->advertencia.empty()) << "prefijo de " << k << " bytes sin advertencia";
      EXPECT_EQ(r->imagen.ancho, entero->imagen.ancho);
      EXPECT_EQ(r->imagen.alto, entero->imagen.alto);
    }
  }
}

TEST(Truncados, AdvertenciaDeTurboJpegSeExponeYLaImagenEstaCompleta) {
  const std::string jpeg = codificar_jpeg(prueba::degradado(256, 256), 90).valor();
  const std::string cortado = jpeg.substr(0, jpeg.size() * 6 / 10);
  for (int escala : {1, 8}) {
    auto r = decodificar_jpeg(cortado, escala);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->advertencia.empty());
    EXPECT_EQ(r->imagen.ancho, 256u / escala);
    EXPECT_EQ(r->imagen.datos.size(), r->imagen.pixeles() * 3);
    auto limpio = decodificar_jpeg(jpeg, escala);
    ASSERT_TRUE(limpio);
    EXPECT_TRUE(limpio->advertencia.empty()) << limpio->advertencia;
  }
}

// Random byte changes in valid files: every outcome is a clean error or a consistent picture
// (run under the sanitizer build to catch reads outside the buffers).
TEST(Danados, BytesAlteradosNuncaRompenElDecodificador) {
  std::uint32_t x = 2463534242u;
  auto azar = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (const auto& m : muestras()) {
    SCOPED_TRACE(m.nombre);
    for (int vuelta = 0; vuelta < 300; ++vuelta) {
      std::string b = m.bytes;
      const int cambios = 1 + azar() % 8;
      for (int k = 0; k < cambios; ++k) b[azar() % b.size()] = static_cast<char>(azar());
      auto r = decodificar(b);
      if (!r) {
        EXPECT_FALSE(r.error().empty());
        continue;
      }
      const Imagen& img = r->imagen;
      EXPECT_TRUE(comprobar_tamano(img.ancho, img.alto));
      EXPECT_EQ(img.datos.size(), img.bytes_por_fila() * img.alto);
    }
  }
}

// An 8-bit min-is-white grey TIFF of 4 x 4 (a layout only libtiff's RGBA reader decodes),
// one row per strip; `tiras_presentes` strips are in the file, the others point past its end.
constexpr std::uint32_t kLadoTiff = 4;
std::string tiff_rgba_con_tiras(std::uint32_t tiras_presentes) {
  const std::uint32_t entradas = 8;
  const std::uint32_t fuera = 8 + 2 + entradas * 12 + 4;  // strip offsets, then counts
  const std::uint32_t datos = fuera + 8 * kLadoTiff;
  std::string s = "II*";
  s.push_back('\0');
  u32le(s, 8);
  u16le(s, entradas);
  auto entrada = [&](std::uint16_t tag, std::uint16_t tipo, std::uint32_t cuenta, std::uint32_t v) {
    u16le(s, tag);
    u16le(s, tipo);
    u32le(s, cuenta);
    u32le(s, v);  // SHORT values: little-endian, so the low half comes first
  };
  entrada(256, 4, 1, kLadoTiff);
  entrada(257, 4, 1, kLadoTiff);
  entrada(258, 3, 1, 8);
  entrada(259, 3, 1, 1);
  entrada(262, 3, 1, 0);
  entrada(273, 4, kLadoTiff, fuera);
  entrada(278, 4, 1, 1);
  entrada(279, 4, kLadoTiff, fuera + 4 * kLadoTiff);
  u32le(s, 0);
  for (std::uint32_t i = 0; i < kLadoTiff; ++i)
    u32le(s, i < tiras_presentes ? datos + i * kLadoTiff : 0x00F00000u + i * kLadoTiff);
  for (std::uint32_t i = 0; i < kLadoTiff; ++i) u32le(s, kLadoTiff);
  for (std::uint32_t i = 0; i < tiras_presentes * kLadoTiff; ++i) s.push_back(static_cast<char>(i * 16));
  return s;
}

// libtiff's RGBA reader skips strips it cannot read unless told to stop: a TIFF whose pixel
// data is missing must fail, not decode to a picture of whatever the buffer held.
TEST(Danados, TiffDelLectorRgbaSinTirasFalla) {
  auto entero = decodificar(tiff_rgba_con_tiras(kLadoTiff));
  ASSERT_TRUE(entero) << entero.error();
  ASSERT_EQ(entero->imagen.canales, 3);
  ASSERT_EQ(entero->imagen.datos.size(), 3u * kLadoTiff * kLadoTiff);
  for (std::size_t i = 0; i < entero->imagen.datos.size(); ++i)
    EXPECT_EQ(entero->imagen.datos[i], static_cast<std::uint8_t>(255 - (i / 3) * 16)) << i;
  for (std::uint32_t presentes : {0u, 1u, 3u}) {
    SCOPED_TRACE(presentes);
    auto r = decodificar(tiff_rgba_con_tiras(presentes));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("TIFF", 0), 0u) << r.error();
  }
}

// A TIFF read by the direct reader (8 or 16-bit RGB or RGBA, uncompressed) announcing
// `ancho` x `alto`, in one strip or, with `tesela_ancho`, in tiles of tesela_ancho x
// tesela_alto; only 16 bytes of pixel data follow the header.
std::string tiff_directo_sin_datos(std::uint32_t ancho, std::uint32_t alto, std::uint16_t muestras,
                                   std::uint16_t bits, std::uint32_t tesela_ancho = 0,
                                   std::uint32_t tesela_alto = 0) {
  const bool teselas = tesela_ancho != 0;
  const std::uint32_t entradas = (teselas ? 10 : 9) + (muestras == 4 ? 1 : 0);
  const std::uint32_t fuera = 8 + 2 + entradas * 12 + 4;  // BitsPerSample, then the data
  std::string s = "II*";
  s.push_back('\0');
  u32le(s, 8);
  u16le(s, static_cast<std::uint16_t>(entradas));
  auto entrada = [&](std::uint16_t tag, std::uint16_t tipo, std::uint32_t cuenta, std::uint32_t v) {
    u16le(s, tag);
    u16le(s, tipo);
    u32le(s, cuenta);
    u32le(s, v);
  };
  entrada(256, 4, 1, ancho);
  entrada(257, 4, 1, alto);
  entrada(258, 3, muestras, fuera);
  entrada(259, 3, 1, 1);
  entrada(262, 3, 1, 2);
  if (!teselas) entrada(273, 4, 1, fuera + 8);
  entrada(277, 3, 1, muestras);
  if (teselas) {
    entrada(322, 4, 1, tesela_ancho);
    entrada(323, 4, 1, tesela_alto);
    entrada(324, 4, 1, fuera + 8);
    entrada(325, 4, 1, 16);
  } else {
    entrada(278, 4, 1, 1);
    entrada(279, 4, 1, 16);
  }
  if (muestras == 4) entrada(338, 3, 1, 2);
  u32le(s, 0);
  for (int i = 0; i < 4; ++i) u16le(s, i < muestras ? bits : 0);
  s += std::string(16, '\x40');
  return s;
}

long pico_residente_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The buffers of a decoder are not zero-filled first: a header with no data behind it fails
// without touching the gigabytes it announced.
TEST(Danados, TiffDirectoSinDatosNoTocaLoAnunciado) {
  struct Caso {
    const char* nombre;
    std::string bytes;
  };
  const Caso casos[] = {
      // 512 x 2 RGB in tiles of 32768 x 16384: one tile of 1.6 GB.
      {"tesela", tiff_directo_sin_datos(512, 2, 3, 8, 32768, 16384)},
      // 22000 x 22000 RGBA at 16 bits: a 3.9 GB picture under the pixel limit.
      {"imagen", tiff_directo_sin_datos(22000, 22000, 4, 16)},
      // Tiles of 65536 x 65536: 12 GB, over what libtiff allocates for itself.
      {"tesela enorme", tiff_directo_sin_datos(512, 2, 3, 8, 65536, 65536)},
  };
  // In rising order of size: the resident peak is a high-water mark.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_LT(c.bytes.size(), 1024u);
    const long antes = pico_residente_kb();
    auto r = decodificar(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("TIFF", 0), 0u) << r.error();
    EXPECT_LT(pico_residente_kb() - antes, 512L * 1024) << "KB de más en el pico residente";
  }
}

TEST(Danados, ContenidoDesconocidoVacioYDecodificadorEquivocado) {
  EXPECT_FALSE(decodificar(""));
  EXPECT_FALSE(decodificar("GIF89a\x01\0\x01\0"));
  const std::string png = codificar_png(patron(4, 4, 3, 8)).valor();
  for (Formato f : {Formato::jpeg, Formato::tiff, Formato::webp}) {
    auto r = decodificar_como(f, png);
    EXPECT_FALSE(r) << nombre_formato(f);
  }
  EXPECT_TRUE(decodificar_como(Formato::png, png));
  EXPECT_FALSE(decodificar_como(Formato::desconocido, png));
}

TEST(Danados, TextosDeErrorPorLlamadaEnVariosHilos) {
  std::string png_crc = codificar_png(patron(8, 8, 3, 8)).valor();
  png_crc[29] ^= 0x55;  // IHDR's CRC
  const std::string tiff = codificar_tiff(patron(8, 8, 3, 8)).valor();
  const std::vector<std::string> entradas = {
      bomba_png(), png_crc, png_crc.substr(0, 40), bomba_tiff(), tiff.substr(0, 60), bomba_jpeg(),
      std::string("\xFF\xD8\xFF\xE0garbage", 11)};
  std::vector<std::string> esperados;
  for (const auto& e : entradas) {
    auto r = decodificar(e);
    ASSERT_FALSE(r);
    esperados.push_back(r.error());
  }
  // Distinct inputs give distinct texts, so a text leaking between threads would show.
  EXPECT_NE(esperados[0], esperados[1]);
  EXPECT_NE(esperados[3], esperados[4]);
  std::vector<std::thread> hilos;
  std::array<int, 8> fallos{};
  for (int t = 0; t < 8; ++t) {
    hilos.emplace_back([&, t] {
      for (int vuelta = 0; vuelta < 40; ++vuelta)
        for (std::size_t i = 0; i < entradas.size(); ++i) {
          const std::size_t k = (i + t + vuelta) % entradas.size();
          auto r = decodificar(entradas[k]);
          if (r || r.error() != esperados[k]) ++fallos[t];
        }
    });
  }
  for (auto& h : hilos) h.join();
  for (int f : fallos) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace quill::codec
