// JPEG decoding and encoding through TurboJPEG, one handle per call (its error text is per handle).
#include <turbojpeg.h>

#include <memory>
#include <new>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/detalle.hpp"
#include "codec/textos.hpp"

namespace quill::codec {

using detalle::rellenar;

namespace {

// Decodes and encodes JPEG through TurboJPEG, and reads sizes from headers alone. A decode goes
// from scale factor to header, size check, budgeted allocation and pixels, with CMYK turned into
// RGB at the end. Each handle is owned by a smart pointer using this deleter, so early returns
// release it. Library warnings are kept as text beside the picture, while other failures become
// errors. The public functions wrap the working ones to turn a failed allocation into an error
// result.
struct CerrarTj {
  void operator()(void* h) const { tjDestroy(h); }
};
using ManejadorTj = std::unique_ptr<void, CerrarTj>;

// Reads the text while the handle still exists. A null handle asks for the library's message about
// a failed initialisation, when there is no handle yet.
Error error_tj(tjhandle h) { return error(rellenar(textos::kJpeg, tjGetErrorStr2(h))); }

struct Cabecera {
  int ancho = 0, alto = 0, submuestreo = 0, espacio = 0;
  std::string advertencia;
};

// TurboJPEG returns nonzero for warnings as well as errors, so the error code decides: a warning
// keeps the header and its text, anything else ends the read.
Resultado<Cabecera> leer_cabecera(tjhandle h, std::string_view bytes) {
  if (bytes.empty()) return error(rellenar(textos::kJpeg, textos::kDatosVacios));
  Cabecera c;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (tjDecompressHeader3(h, p, bytes.size(), &c.ancho, &c.alto, &c.submuestreo, &c.espacio) != 0) {
    if (tjGetErrorCode(h) != TJERR_WARNING) return error_tj(h);
    c.advertencia = tjGetErrorStr2(h);
  }
  return c;
}

}  // namespace

Resultado<Dimensiones> leer_dimensiones_jpeg(std::string_view bytes) {
  ManejadorTj h(tjInitDecompress());
  if (!h) return error_tj(nullptr);
  auto c = leer_cabecera(h.get(), bytes);
  if (!c) return error(c.error());
  if (c->ancho <= 0 || c->alto <= 0) return error(rellenar(textos::kTamanoCero, c->ancho, c->alto));
  return Dimensiones{static_cast<std::uint32_t>(c->ancho), static_cast<std::uint32_t>(c->alto)};
}

int escala_jpeg_que_cubre(std::uint32_t ancho, std::uint32_t alto, std::uint32_t minimo_ancho,
                          std::uint32_t minimo_alto) {
  // The largest denominator comes first, so the first match is the cheapest decode that covers.
  // For 4000 x 3000 and a minimum of 1000 x 700, 8 gives 500 x 375 and fails, 4 gives 1000 x 750
  // and is returned. If even full size falls short, the result is still 1.
  for (int d : {8, 4, 2}) {
    const std::uint64_t w = (std::uint64_t{ancho} + d - 1) / d;
    const std::uint64_t h = (std::uint64_t{alto} + d - 1) / d;
    if (w >= minimo_ancho && h >= minimo_alto) return d;
  }
  return 1;
}

// Lets bad_alloc escape to decodificar_jpeg, which turns it into an error; the handle and the
// picture are released on the way.
static Resultado<Decodificada> decodificar_jpeg_sin_excepciones(std::string_view bytes,
                                                               int denominador_escala,
                                                               std::uint64_t maximo_pixeles) {
  int n_factores = 0;
  // Accepted scales come from the library's own list, restricted to numerator 1, so a denominator
  // it lacks is refused before any data is read.
  const tjscalingfactor* factores = tjGetScalingFactors(&n_factores);
  const tjscalingfactor* factor = nullptr;
  for (int i = 0; factores && i < n_factores; ++i)
    if (factores[i].num == 1 && factores[i].denom == denominador_escala) factor = &factores[i];
  if (denominador_escala < 1 || !factor) return error(rellenar(textos::kJpegEscala, denominador_escala));

  ManejadorTj h(tjInitDecompress());
  if (!h) return error_tj(nullptr);
  auto c = leer_cabecera(h.get(), bytes);
  if (!c) return error(c.error());
  // The full announced size is checked, not the scaled one: every coefficient is still decoded.
  if (auto t = comprobar_tamano(c->ancho < 0 ? 0 : c->ancho, c->alto < 0 ? 0 : c->alto, maximo_pixeles); !t)
    return error(rellenar(textos::kJpeg, t.error()));

  // TJSCALED rounds up, as the library does: 1001 pixels at 1/8 give 126. The buffer must have
  // exactly this size, since the decode below writes rows of it without gaps.
  const int ancho = TJSCALED(c->ancho, (*factor));
  const int alto = TJSCALED(c->alto, (*factor));
  const bool gris = c->espacio == TJCS_GRAY;
  // TurboJPEG does not convert these two colour spaces to RGB, so they are decoded to four
  // channels and reduced afterwards.
  const bool cmyk = c->espacio == TJCS_CMYK || c->espacio == TJCS_YCCK;
  const int formato_pixel = gris ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
  const int canales_decodificados = tjPixelSize[formato_pixel];

  auto img = crear_imagen_decodificada(ancho, alto, canales_decodificados, 8);
  if (!img) return error(rellenar(textos::kJpeg, img.error()));

  Decodificada r;
  r.formato = Formato::jpeg;
  r.advertencia = std::move(c->advertencia);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // LIMITSCANS refuses progressive streams with absurd scan counts (a CPU bomb).
  if (tjDecompress2(h.get(), p, bytes.size(), img->datos.data(), ancho, 0, alto, formato_pixel,
                    TJFLAG_LIMITSCANS) != 0) {
    // A warning leaves a usable picture, so decoding goes on; its text replaces one the header may
    // have left.
    if (tjGetErrorCode(h.get()) != TJERR_WARNING) return error_tj(h.get());
    r.advertencia = tjGetErrorStr2(h.get());
  }

  if (cmyk) {
    // libjpeg yields Adobe's inverted CMYK: 255 means no ink. Made RGB in place: pixel i's
    // three bytes end before pixel i + 1's four begin, which are read after.
    std::uint8_t* d = img->datos.data();
    for (std::size_t i = 0, n = img->pixeles(); i < n; ++i) {
      const std::uint8_t* o = d + i * 4;
      // All four samples are copied before the writes, because pixel 0's output lands on its own
      // input. Each product is scaled back to 0..255 with rounding: 200 with k 128 gives (25600 +
      // 127) / 255 = 100.
      const std::uint8_t c = o[0], m = o[1], y = o[2], k = o[3];
      d[i * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
      d[i * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      d[i * 3 + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
    // Cut down after the loop, once the fourth channel has been read; the channel count must
    // change with it or the row and size arithmetic would no longer fit the data.
    img->datos.resize(img->pixeles() * 3);
    img->canales = 3;
  }
  r.imagen = std::move(img.valor());
  return r;
}

static Resultado<std::string> codificar_jpeg_sin_excepciones(const Imagen& entrada, int calidad) {
  if (entrada.ancho == 0 || entrada.alto == 0)
    return error(rellenar(textos::kJpeg, rellenar(textos::kTamanoCero, entrada.ancho, entrada.alto)));
  // 8-bit RGB and RGBA go to the encoder as they are (the alpha byte skipped, as a_rgb8 drops it).
  const bool directo = (entrada.canales == 3 || entrada.canales == 4) && entrada.bits == 8;
  // Declared outside the condition because img may refer to it until the encoder has finished; on
  // the direct path it stays empty and the pixels are not copied.
  Imagen convertida;
  if (!directo) convertida = a_rgb8(entrada);
  const Imagen& img = directo ? entrada : convertida;
  // The encoder trusts the stated dimensions, so a shorter buffer would be read past its end.
  if (img.datos.size() < img.pixeles() * img.canales) return error(rellenar(textos::kJpeg, textos::kDatosCortos));

  ManejadorTj h(tjInitCompress());
  if (!h) return error_tj(nullptr);
  calidad = calidad < 1 ? 1 : calidad > 100 ? 100 : calidad;
  // Starting from null makes TurboJPEG allocate the output itself, which is why it has to be given
  // back with tjFree.
  unsigned char* salida = nullptr;
  unsigned long tamano = 0;
  const int r = tjCompress2(h.get(), img.datos.data(), static_cast<int>(img.ancho), 0,
                            static_cast<int>(img.alto), img.canales == 4 ? TJPF_RGBX : TJPF_RGB, &salida, &tamano, TJSAMP_420,
                            calidad, 0);
  // Set up before the result is examined, so the buffer is freed on the error returns too, and
  // also if building the returned string throws.
  detalle::AlSalir liberar([&] { tjFree(salida); });
  if (r != 0 && tjGetErrorCode(h.get()) != TJERR_WARNING) return error_tj(h.get());
  if (!salida || tamano == 0) return error_tj(h.get());
  return std::string(reinterpret_cast<const char*>(salida), tamano);
}

Resultado<Decodificada> decodificar_jpeg(std::string_view bytes, int denominador_escala,
                                         std::uint64_t maximo_pixeles) {
  try {
    return decodificar_jpeg_sin_excepciones(bytes, denominador_escala, maximo_pixeles);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kJpeg, textos::kSinMemoria));
  }
}

// Covers allocations in the layout conversion and in the copy of the output, both of which can
// throw for a large picture.
Resultado<std::string> codificar_jpeg(const Imagen& img, int calidad) {
  try {
    return codificar_jpeg_sin_excepciones(img, calidad);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kJpeg, textos::kSinMemoria));
  }
}

}  // namespace quill::codec
