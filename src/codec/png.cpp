// PNG through libpng's full API. Errors come through a per-call handler that records the text
// and jumps back; the jump crosses only libpng's C frames and this file's plain callbacks.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/detalle.hpp"
#include "codec/textos.hpp"

namespace quill::codec {

using detalle::rellenar;

namespace {

// Per-call state reached through libpng's error and I/O pointers.
struct Contexto {
  // Read side: `posicion` is the next byte to hand out and never passes `tamano`.
  const unsigned char* datos = nullptr;
  std::size_t tamano = 0;
  std::size_t posicion = 0;
  // Set only when encoding; it stays null while decoding.
  std::string* salida = nullptr;
  std::vector<png_bytep> filas;  // lives outside the frames the error jump leaves
  std::uint64_t maximo_pixeles = kMaxPixeles;
  // A fixed array, so recording an error allocates nothing; longer texts are cut to 255
  // characters.
  char mensaje[256] = {};
};

// Copies the text before jumping, then lands in the setjmp of leer_png or escribir_png, which
// returns false. It must not return to libpng, which expects an error handler to leave for good.
void al_error(png_structp png, png_const_charp texto) {
  auto* c = static_cast<Contexto*>(png_get_error_ptr(png));
  std::snprintf(c->mensaje, sizeof c->mensaje, "%s", texto ? texto : "error");
  png_longjmp(png, 1);
}
void al_aviso(png_structp, png_const_charp) {}  // ancillary-chunk remarks: nothing to report

void leer(png_structp png, png_bytep destino, png_size_t n) {
  auto* c = static_cast<Contexto*>(png_get_io_ptr(png));
  // Compared with what is left instead of adding to `posicion`, which could overflow. With 100
  // bytes and `posicion` at 96, a request for 8 exceeds the remaining 4 and fails before anything
  // is copied.
  if (n > c->tamano - c->posicion) png_error(png, textos::kPngFinDatos);
  std::memcpy(destino, c->datos + c->posicion, n);
  c->posicion += n;
}
void escribir(png_structp png, png_bytep origen, png_size_t n) {
  auto* c = static_cast<Contexto*>(png_get_io_ptr(png));
  bool sin_memoria = false;
  // An exception must not travel through libpng's C frames, so it is caught here and becomes a
  // flag.
  try {
    c->salida->append(reinterpret_cast<const char*>(origen), n);
  } catch (...) {
    sin_memoria = true;
  }
  if (sin_memoria) png_error(png, "out of memory");  // outside the handler: no live exception
}
// Nothing to flush: `escribir` has already appended the bytes to the string.
void vaciar(png_structp) {}

// Looks at the first byte in memory of a 16-bit 1, which is 1 only when the low byte comes first.
bool maquina_little_endian() {
  const std::uint16_t uno = 1;
  unsigned char b;
  std::memcpy(&b, &uno, 1);
  return b == 1;
}

// Reads the header, checks the limit, allocates `img` (owned by the caller's frame, so the
// jump leaves no C++ object half-built here) and decodes into it. Returns false on error.
bool leer_png(png_structp png, png_infop info, Contexto& c, Resultado<Imagen>& img) {
  // Returns 0 when first called and non-zero when al_error jumps back. It has to precede the
  // libpng calls below, whose errors land here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &c, leer);
  png_read_info(png, info);
  png_uint_32 ancho = 0, alto = 0;
  int profundidad = 0, tipo = 0, entrelazado = 0;
  png_get_IHDR(png, info, &ancho, &alto, &profundidad, &tipo, &entrelazado, nullptr, nullptr);
  // Checked before the pixel buffer is allocated, since the header alone can claim a huge picture.
  // The text goes into `mensaje`, where the caller also finds libpng's own errors.
  if (auto t = comprobar_tamano(ancho, alto, c.maximo_pixeles); !t) {
    std::snprintf(c.mensaje, sizeof c.mensaje, "%s", t.error().c_str());
    return false;
  }
  // These transformations leave 8 or 16 bits per sample and turn a transparency chunk into an
  // alpha channel: a 4-bit palette picture with tRNS comes out as 8-bit RGBA.
  if (tipo == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (tipo == PNG_COLOR_TYPE_GRAY && profundidad < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // PNG stores 16-bit samples high byte first; the picture holds them in the machine's order.
  if (profundidad == 16 && maquina_little_endian()) png_set_swap(png);
  // Interlaced pictures take several passes over the rows; this must be asked for before
  // png_read_update_info.
  png_set_interlace_handling(png);
  // From here `info` describes the rows after the transformations, so channels, depth and row size
  // are read only afterwards.
  png_read_update_info(png, info);
  const int canales = png_get_channels(png, info);
  const int bits = png_get_bit_depth(png, info);
  img = crear_imagen_decodificada(ancho, alto, canales, bits);  // png_read_image writes every row
  if (!img) {
    std::snprintf(c.mensaje, sizeof c.mensaje, "%s", img.error().c_str());
    return false;
  }
  // libpng writes rows of its own size; if they differed from the picture's, they would overlap or
  // run past the buffer.
  if (png_get_rowbytes(png, info) != img->bytes_por_fila()) png_error(png, "row size mismatch");
  c.filas.resize(alto);
  // The pointers lead into `img->datos`, which must not be reallocated until reading ends.
  for (png_uint_32 y = 0; y < alto; ++y) c.filas[y] = img->datos.data() + y * img->bytes_por_fila();
  png_read_image(png, c.filas.data());
  // Reads the chunks after the pixels; an error there also fails the decode.
  png_read_end(png, nullptr);
  return true;
}

// Writes the whole picture through `escribir`. It relies on the channel, depth, size and buffer
// checks made by codificar_png_sin_excepciones.
bool escribir_png(png_structp png, png_infop info, Contexto& c, const Imagen& img, int nivel) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Indexed by channels minus one: 3 channels pick entry 2, RGB. Any count outside 1 to 4 would
  // read past the table.
  static constexpr int kTipos[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                   PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(png, &c, escribir, vaciar);
  // Held to zlib's levels 0 to 9: -1 becomes 0 and 12 becomes 9.
  png_set_compression_level(png, nivel < 0 ? 0 : nivel > 9 ? 9 : nivel);
  png_set_IHDR(png, info, img.ancho, img.alto, img.bits, kTipos[img.canales - 1],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Set after the header is written and before the rows, which libpng then swaps to PNG's
  // high-byte-first order.
  if (img.bits == 16 && maquina_little_endian()) png_set_swap(png);
  c.filas.resize(img.alto);
  auto* base = const_cast<png_bytep>(img.datos.data());  // libpng does not write through rows
  for (std::uint32_t y = 0; y < img.alto; ++y) c.filas[y] = base + y * img.bytes_por_fila();
  png_write_image(png, c.filas.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

static Resultado<Decodificada> decodificar_png_sin_excepciones(std::string_view bytes,
                                                              std::uint64_t maximo_pixeles) {
  Contexto c;
  c.maximo_pixeles = maximo_pixeles;
  c.datos = reinterpret_cast<const unsigned char*>(bytes.data());
  c.tamano = bytes.size();
  if (bytes.empty()) return error(rellenar(textos::kPng, textos::kDatosVacios));
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, al_error, al_aviso);
  if (!png) return error(rellenar(textos::kPng, "png_create_read_struct"));
  png_infop info = png_create_info_struct(png);
  // Set up before `info` is checked, so every later return, and an exception too, frees the
  // structs; `info` may still be null then.
  detalle::AlSalir liberar([&] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
  if (!info) return error(rellenar(textos::kPng, "png_create_info_struct"));
  // Starts as an error and is filled in by leer_png. Owned by this frame, a partly decoded picture
  // is destroyed normally when leer_png returns false.
  Resultado<Imagen> img = error(std::string());
  if (!leer_png(png, info, c, img)) return error(rellenar(textos::kPng, c.mensaje));
  Decodificada r;
  r.imagen = std::move(img.valor());
  r.formato = Formato::png;
  return r;
}

// Checks the picture before creating any libpng struct, then lets escribir_png fill `salida`. On
// failure the partial output is dropped with this frame.
static Resultado<std::string> codificar_png_sin_excepciones(const Imagen& img, int nivel) {
  if (img.canales < 1 || img.canales > 4 || (img.bits != 8 && img.bits != 16))
    return error(rellenar(textos::kPng, rellenar(textos::kDisposicion, img.canales, img.bits)));
  if (img.ancho == 0 || img.alto == 0)
    return error(rellenar(textos::kPng, rellenar(textos::kTamanoCero, img.ancho, img.alto)));
  if (img.datos.size() < img.bytes_por_fila() * img.alto)
    return error(rellenar(textos::kPng, textos::kDatosCortos));
  std::string salida;
  Contexto c;
  c.salida = &salida;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, al_error, al_aviso);
  if (!png) return error(rellenar(textos::kPng, "png_create_write_struct"));
  png_infop info = png_create_info_struct(png);
  detalle::AlSalir liberar([&] { png_destroy_write_struct(&png, info ? &info : nullptr); });
  if (!info) return error(rellenar(textos::kPng, "png_create_info_struct"));
  if (!escribir_png(png, info, c, img, nivel)) return error(rellenar(textos::kPng, c.mensaje));
  return salida;
}

// A std::bad_alloc, for instance from sizing the row pointers, arrives here after the guard has
// freed libpng's structs.
Resultado<Decodificada> decodificar_png(std::string_view bytes, std::uint64_t maximo_pixeles) {
  try {
    return decodificar_png_sin_excepciones(bytes, maximo_pixeles);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kPng, textos::kSinMemoria));
  }
}

Resultado<std::string> codificar_png(const Imagen& img, OpcionesPng opciones) {
  try {
    return codificar_png_sin_excepciones(img, opciones.compresion);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kPng, textos::kSinMemoria));
  }
}

}  // namespace quill::codec
