// Decodes a JPEG XL file with libjxl's own decoder, for tests that check lossless output.
#pragma once
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <optional>
#include <string_view>

#include "codec/imagen.hpp"

namespace quill::codec::prueba {

// 8-bit RGB or RGBA (as the file's basic info says); none on any decoder error.
inline std::optional<Imagen> decodificar_jxl_prueba(std::string_view bytes) {
  JxlDecoderPtr d = JxlDecoderMake(nullptr);
  if (!d || JxlDecoderSubscribeEvents(d.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
    return std::nullopt;
  JxlDecoderSetInput(d.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  JxlDecoderCloseInput(d.get());
  Imagen img;
  JxlPixelFormat formato{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (;;) {
    const JxlDecoderStatus s = JxlDecoderProcessInput(d.get());
    if (s == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (JxlDecoderGetBasicInfo(d.get(), &info) != JXL_DEC_SUCCESS) return std::nullopt;
      formato.num_channels = info.alpha_bits > 0 ? 4 : 3;
      img.ancho = info.xsize;
      img.alto = info.ysize;
      img.canales = static_cast<std::uint8_t>(formato.num_channels);
      img.bits = 8;
    } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      std::size_t n = 0;
      if (JxlDecoderImageOutBufferSize(d.get(), &formato, &n) != JXL_DEC_SUCCESS) return std::nullopt;
      img.datos.resize(n);
      if (JxlDecoderSetImageOutBuffer(d.get(), &formato, img.datos.data(), n) != JXL_DEC_SUCCESS)
        return std::nullopt;
    } else if (s == JXL_DEC_FULL_IMAGE) {
      continue;
    } else if (s == JXL_DEC_SUCCESS) {
      return img;
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace quill::codec::prueba
