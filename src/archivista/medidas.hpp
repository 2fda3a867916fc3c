// The five picture measures of a catalog record, from a small decoded picture of the photo:
// a 64-bit difference hash, the dominant colour family, skin presence, mean lightness and a
// sharpness score. Pure: pictures in, numbers out.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/imagen.hpp"

namespace quill::archivista {

struct MedidasFoto {
  std::string color_familia;
  float luma_media = 0;
  bool tiene_piel = false;
  std::uint64_t dhash = 0;
  std::uint8_t foco_score = 0;
};

// What a picture that cannot be decoded gets: "Neutro", 0.45, no skin, hash 0, focus 50.
MedidasFoto medidas_indecodificables();

// Bit 8·y + x is set when grey (x, y) > grey (x + 1, y), over a 9 x 8 grey picture.
std::uint64_t dhash_de_gris(const codec::Imagen& gris9x8);

struct Color16 {
  std::string familia;
  float luma_media = 0;
  bool tiene_piel = false;
};
// Colour family, mean OKLab lightness and skin over a 16 x 16 8-bit RGB picture.
Color16 color_de_rgb(const codec::Imagen& rgb16x16);

// Sharpness 1..99 from a 128 x 96 8-bit grey picture and the mean lightness.
std::uint8_t foco_de_gris(const codec::Imagen& gris128x96, float luma_media);

// All five measures of a decoded picture (any layout); nullopt when it cannot be resampled.
std::optional<MedidasFoto> medir_foto(const codec::Imagen& img);

// The picture the measures are taken from: the largest embedded JPEG in `bytes` (a camera
// file's preview), else `bytes` themselves, decoded with the format sniffed from the bytes; a
// JPEG at the smallest DCT scale that still covers 128 x 96. A JPEG the decoder reports
// damaged counts as undecodable: nullopt.
std::optional<codec::Imagen> decodificar_para_medidas(std::string_view bytes);

}  // namespace quill::archivista
