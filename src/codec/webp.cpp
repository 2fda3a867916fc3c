// WebP decoding (libwebp, into our own buffer) and lossless encoding (advanced API, exact mode).
#include <webp/decode.h>
#include <webp/encode.h>

#include <array>
#include <new>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/detalle.hpp"
#include "codec/textos.hpp"

namespace quill::codec {

using detalle::rellenar;

namespace {

// libwebp gives status codes only; these are their texts.
constexpr std::array<const char*, 8> kEstados{{
    "OK", "memoria insuficiente", "parámetro no válido", "flujo de bits dañado",
    "característica no admitida (p. ej. animación)", "decodificación suspendida",
    "cancelado", "datos insuficientes (archivo truncado)",
}};
// Indexed by the encoder's numeric error_code, so the order has to follow WebPEncodingError. The
// encode function also takes slots 1 and 4 directly, and moving an entry would change those
// messages too.
constexpr std::array<const char*, 11> kErroresCodificador{{
    "OK", "memoria insuficiente", "memoria insuficiente al volcar el flujo", "parámetro nulo",
    "configuración no válida", "dimensiones no válidas", "partición 0 demasiado grande",
    "partición demasiado grande", "error de escritura", "archivo de más de 4 GiB", "cancelado",
}};
// The format stores each side in 14 bits, hence 2^14 - 1.
constexpr int kMaxLadoWebp = 16383;

// A negative code becomes a huge value in the unsigned cast, so the one upper-bound test covers
// both ends and an unlisted code reads as "error".
Error error_estado(VP8StatusCode s) {
  const auto i = static_cast<std::size_t>(s);
  return error(rellenar(textos::kWebp, i < kEstados.size() ? kEstados[i] : "error"));
}

// Works from the header first: the image is allocated only after the features, the animation flag
// and the size have passed. Allocation may throw, which decodificar_webp turns into an error.
Resultado<Decodificada> decodificar_webp_sin_excepciones(std::string_view bytes,
                                                         std::uint64_t maximo_pixeles) {
  if (bytes.empty()) return error(rellenar(textos::kWebp, textos::kDatosVacios));
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return error(rellenar(textos::kWebp, "WebPInitDecoderConfig"));
  // Parses only the header and fills config.input, which every later decision about size and
  // channels reads.
  if (auto s = WebPGetFeatures(p, bytes.size(), &config.input); s != VP8_STATUS_OK) return error_estado(s);
  if (config.input.has_animation) return error_estado(VP8_STATUS_UNSUPPORTED_FEATURE);
  if (auto t = comprobar_tamano(config.input.width, config.input.height, maximo_pixeles); !t)
    return error(rellenar(textos::kWebp, t.error()));
  // An opaque file gets three channels, so no constant alpha plane is stored.
  const int canales = config.input.has_alpha ? 4 : 3;
  auto img = crear_imagen_decodificada(config.input.width, config.input.height, canales, 8);
  if (!img) return error(rellenar(textos::kWebp, img.error()));
  config.output.colorspace = canales == 4 ? MODE_RGBA : MODE_RGB;
  // Makes libwebp write straight into img->datos, with no second copy. Colour space, stride and
  // size must all describe that buffer, because libwebp checks them against the picture before
  // writing.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = img->datos.data();
  config.output.u.RGBA.stride = static_cast<int>(img->bytes_por_fila());
  config.output.u.RGBA.size = img->datos.size();
  const VP8StatusCode s = WebPDecode(p, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);  // external memory: frees nothing of ours
  if (s != VP8_STATUS_OK) return error_estado(s);
  Decodificada r;
  r.imagen = std::move(img.valor());
  r.formato = Formato::webp;
  return r;
}

// libwebp calls this repeatedly with consecutive pieces of the output. An exception must not
// unwind through its C frames, so a failed append returns 0, which makes WebPEncode stop with its
// write error.
int escribir(const std::uint8_t* datos, std::size_t n, const WebPPicture* imagen) {
  auto* salida = static_cast<std::string*>(imagen->custom_ptr);
  try {
    salida->append(reinterpret_cast<const char*>(datos), n);
  } catch (...) {
    return 0;
  }
  return 1;
}

Resultado<std::string> codificar_webp_sin_excepciones(const Imagen& entrada, int nivel) {
  if (entrada.ancho == 0 || entrada.alto == 0)
    return error(rellenar(textos::kWebp, rellenar(textos::kTamanoCero, entrada.ancho, entrada.alto)));
  if (entrada.ancho > kMaxLadoWebp || entrada.alto > kMaxLadoWebp)
    return error(rellenar(textos::kWebp, textos::kWebpDemasiadoGrande));
  const std::uint8_t canales = entrada.tiene_alfa() ? 4 : 3;
  // Pixels already in 8-bit RGB or RGBA are used as they are. Others are converted first: a 16-bit
  // image with alpha becomes 8-bit with 4 channels, a grey one without alpha 8-bit with 3.
  const bool directo = entrada.canales == canales && entrada.bits == 8;
  Imagen convertida;
  if (!directo) convertida = convertir(entrada, canales, 8);
  // Binds a reference in both cases, so the direct path copies no pixels.
  const Imagen& img = directo ? entrada : convertida;
  // The import trusts the pointer and stride it is given and would read past a short buffer. With
  // 300-byte rows and 50 rows, at least 15000 bytes must be present.
  if (img.datos.size() < img.bytes_por_fila() * img.alto)
    return error(rellenar(textos::kWebp, textos::kDatosCortos));

  WebPConfig config;
  if (!WebPConfigInit(&config)) return error(rellenar(textos::kWebp, "WebPConfigInit"));
  // The level is clamped to 0..9, the range the preset accepts: -3 becomes 0 and 12 becomes 9.
  if (!WebPConfigLosslessPreset(&config, nivel < 0 ? 0 : nivel > 9 ? 9 : nivel))
    return error(rellenar(textos::kWebp, kErroresCodificador[4]));
  config.lossless = 1;
  config.exact = 1;  // keep the colour of fully transparent pixels: a true round trip
  if (!WebPValidateConfig(&config)) return error(rellenar(textos::kWebp, kErroresCodificador[4]));
  WebPPicture imagen;
  if (!WebPPictureInit(&imagen)) return error(rellenar(textos::kWebp, "WebPPictureInit"));
  // Set up before the import, which allocates the picture's own pixel memory, so the later error
  // returns release it as well.
  detalle::AlSalir liberar([&] { WebPPictureFree(&imagen); });
  // Must be set before the import: it then stores ARGB, where the default would convert to YUV and
  // lose colour precision.
  imagen.use_argb = 1;
  imagen.width = static_cast<int>(img.ancho);
  imagen.height = static_cast<int>(img.alto);
  const int paso = static_cast<int>(img.bytes_por_fila());
  const int importado = canales == 4 ? WebPPictureImportRGBA(&imagen, img.datos.data(), paso)
                                     : WebPPictureImportRGB(&imagen, img.datos.data(), paso);
  if (!importado) return error(rellenar(textos::kWebp, kErroresCodificador[1]));
  std::string salida;
  imagen.writer = escribir;
  // Reaches escribir as custom_ptr, so the string has to outlive the WebPEncode call.
  imagen.custom_ptr = &salida;
  if (!WebPEncode(&config, &imagen)) {
    const auto i = static_cast<std::size_t>(imagen.error_code);
    return error(rellenar(textos::kWebp, i < kErroresCodificador.size() ? kErroresCodificador[i] : "error"));
  }
  return salida;
}

}  // namespace

// Only running out of memory becomes an error result here; other exceptions pass through to the
// caller.
Resultado<Decodificada> decodificar_webp(std::string_view bytes, std::uint64_t maximo_pixeles) {
  try {
    return decodificar_webp_sin_excepciones(bytes, maximo_pixeles);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kWebp, textos::kSinMemoria));
  }
}

Resultado<std::string> codificar_webp_sin_perdida(const Imagen& img, OpcionesWebp opciones) {
  try {
    return codificar_webp_sin_excepciones(img, opciones.nivel);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kWebp, textos::kSinMemoria));
  }
}

}  // namespace quill::codec
