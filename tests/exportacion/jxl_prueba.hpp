// Decodes a JPEG XL file to 8-bit RGB with libjxl, for checking lossless exports.
#pragma once
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::prueba {

// Rows are packed without padding, so datos holds ancho × alto × 3 bytes.
struct Rgb8 {
  std::uint32_t ancho = 0, alto = 0;
  std::vector<std::uint8_t> datos;
};

// Feeds the whole file at once and then reacts to the decoder's events until it reports success. A
// status that isn't handled, such as an error or a demand for more input, ends in nullopt.
inline std::optional<Rgb8> decodificar_jxl_rgb8(const std::string& bytes) {
  auto dec = JxlDecoderMake(nullptr);
  if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
    return std::nullopt;
  JxlDecoderSetInput(dec.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // Tells libjxl that no more bytes will follow, so a truncated file can't leave it waiting.
  JxlDecoderCloseInput(dec.get());
  const JxlPixelFormat formato{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  Rgb8 r;
  for (;;) {
    const JxlDecoderStatus s = JxlDecoderProcessInput(dec.get());
    if (s == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) return std::nullopt;
      r.ancho = info.xsize;
      r.alto = info.ysize;
    } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      // The size is already known here, because the basic information arrives before the decoder
      // asks for a buffer.
      r.datos.resize(std::size_t{r.ancho} * r.alto * 3);
      if (JxlDecoderSetImageOutBuffer(dec.get(), &formato, r.datos.data(), r.datos.size()) != JXL_DEC_SUCCESS)
        return std::nullopt;
    } else if (s == JXL_DEC_FULL_IMAGE) {
      // The pixels are complete, but the loop goes on until the decoder confirms that the file
      // ended properly.
      continue;
    } else if (s == JXL_DEC_SUCCESS) {
      return r;
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace quill::prueba
