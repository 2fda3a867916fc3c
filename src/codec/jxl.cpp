// Lossless JPEG XL encoding through libjxl on its thread runner.
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <array>
#include <new>

#include "codec/codificar.hpp"
#include "codec/detalle.hpp"
#include "codec/textos.hpp"

namespace quill::codec {

using detalle::rellenar;

namespace {

// Pairs a libjxl error code with the text shown for it. The JXL_ENC_ERR_OK entry covers a call
// that failed while the encoder recorded no code.
struct TextoError {
  JxlEncoderError codigo;
  const char* texto;
};
constexpr std::array<TextoError, 7> kErrores{{
    {JXL_ENC_ERR_OK, "error sin código"},
    {JXL_ENC_ERR_GENERIC, "error genérico del codificador"},
    {JXL_ENC_ERR_OOM, "memoria insuficiente"},
    {JXL_ENC_ERR_JBRD, "datos de reconstrucción JPEG no válidos"},
    {JXL_ENC_ERR_BAD_INPUT, "entrada no válida"},
    {JXL_ENC_ERR_NOT_SUPPORTED, "no admitido"},
    {JXL_ENC_ERR_API_USAGE, "uso incorrecto de la API"},
}};

// Builds the error for a failed step from the encoder's recorded code, so it has to run while
// `enc` is alive and before another call can change that code. A code not in kErrores keeps the
// plain "error".
Error error_jxl(JxlEncoder* enc, const char* paso) {
  const JxlEncoderError e = JxlEncoderGetError(enc);
  const char* texto = "error";
  for (const auto& t : kErrores)
    if (t.codigo == e) texto = t.texto;
  return error(rellenar(textos::kJxl, std::string(paso) + ": " + texto));
}

// Brings the picture to 8-bit RGB or RGBA, describes it to the encoder, adds it as one frame and
// drains the output. std::bad_alloc can still leave this function; codificar_jxl_sin_perdida turns
// it into an error.
Resultado<std::string> codificar_jxl_sin_excepciones(const Imagen& entrada, int esfuerzo) {
  if (entrada.ancho == 0 || entrada.alto == 0)
    return error(rellenar(textos::kJxl, rellenar(textos::kTamanoCero, entrada.ancho, entrada.alto)));
  const std::uint8_t canales = entrada.tiene_alfa() ? 4 : 3;
  // An 8-bit picture that already has the wanted channels is encoded from its own buffer; a 16-bit
  // one fails the second test and goes through convertir.
  const bool directo = entrada.canales == canales && entrada.bits == 8;
  // Declared at function level because `img` may refer to it until the frame has been added.
  Imagen convertida;
  if (!directo) convertida = convertir(entrada, canales, 8);
  const Imagen& img = directo ? entrada : convertida;
  // The encoder gets a raw pointer and this computed size, so a shorter buffer would be read past
  // its end.
  if (img.datos.size() < img.bytes_por_fila() * img.alto)
    return error(rellenar(textos::kJxl, textos::kDatosCortos));

  JxlEncoderPtr enc = JxlEncoderMake(nullptr);
  JxlThreadParallelRunnerPtr hilos =
      JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
  if (!enc || !hilos) return error(rellenar(textos::kJxl, textos::kSinMemoria));
  JxlEncoder* e = enc.get();
  if (JxlEncoderSetParallelRunner(e, JxlThreadParallelRunner, hilos.get()) != JXL_ENC_SUCCESS)
    return error_jxl(e, "JxlEncoderSetParallelRunner");

  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = img.ancho;
  info.ysize = img.alto;
  info.bits_per_sample = 8;
  // Zero exponent bits mark integer samples rather than floating point.
  info.exponent_bits_per_sample = 0;
  info.num_color_channels = 3;
  info.uses_original_profile = JXL_TRUE;  // lossless needs the samples in their own space
  // libjxl counts alpha as an extra channel, so num_color_channels stays 3 for RGBA too.
  if (canales == 4) {
    info.alpha_bits = 8;
    info.num_extra_channels = 1;
  }
  if (JxlEncoderSetBasicInfo(e, &info) != JXL_ENC_SUCCESS) return error_jxl(e, "JxlEncoderSetBasicInfo");
  JxlColorEncoding color;
  JxlColorEncodingSetToSRGB(&color, JXL_FALSE);
  if (JxlEncoderSetColorEncoding(e, &color) != JXL_ENC_SUCCESS)
    return error_jxl(e, "JxlEncoderSetColorEncoding");

  // The encoder owns these settings; they are not freed here.
  JxlEncoderFrameSettings* ajustes = JxlEncoderFrameSettingsCreate(e, nullptr);
  if (!ajustes) return error_jxl(e, "JxlEncoderFrameSettingsCreate");
  // The chain stops at the first failing call, so error_jxl reads that call's code. Effort is held
  // to 1 to 9: 0 becomes 1 and 12 becomes 9.
  if (JxlEncoderSetFrameDistance(ajustes, 0.0f) != JXL_ENC_SUCCESS ||
      JxlEncoderSetFrameLossless(ajustes, JXL_TRUE) != JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(ajustes, JXL_ENC_FRAME_SETTING_MODULAR, 1) != JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(ajustes, JXL_ENC_FRAME_SETTING_EFFORT,
                                       esfuerzo < 1 ? 1 : esfuerzo > 9 ? 9 : esfuerzo) != JXL_ENC_SUCCESS)
    return error_jxl(e, "ajustes sin pérdida");

  // The final 0 asks for no row alignment: rows follow each other without padding.
  const JxlPixelFormat formato{canales, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(ajustes, &formato, img.datos.data(), img.bytes_por_fila() * img.alto) !=
      JXL_ENC_SUCCESS)
    return error_jxl(e, "JxlEncoderAddImageFrame");
  // Tells the encoder that no more frames come; without it the loop below could not reach
  // JXL_ENC_SUCCESS.
  JxlEncoderCloseInput(e);

  std::string salida(64 * 1024, '\0');
  std::size_t escrito = 0;
  for (;;) {
    // Worked out again on each round, since resize may have moved the buffer.
    auto* siguiente = reinterpret_cast<std::uint8_t*>(salida.data()) + escrito;
    std::size_t libre = salida.size() - escrito;
    const JxlEncoderStatus s = JxlEncoderProcessOutput(e, &siguiente, &libre);
    // libjxl lowers `libre` by what it wrote: of 65536 bytes, 536 left free means 65000 written.
    escrito = salida.size() - libre;
    if (s == JXL_ENC_SUCCESS) break;
    if (s != JXL_ENC_NEED_MORE_OUTPUT) return error_jxl(e, "JxlEncoderProcessOutput");
    // Doubling keeps the bytes already written, and the next round goes on after them.
    salida.resize(salida.size() * 2);
  }
  salida.resize(escrito);
  return salida;
}

}  // namespace

Resultado<std::string> codificar_jxl_sin_perdida(const Imagen& img, OpcionesJxl opciones) {
  try {
    return codificar_jxl_sin_excepciones(img, opciones.esfuerzo);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kJxl, textos::kSinMemoria));
  }
}

}  // namespace quill::codec
