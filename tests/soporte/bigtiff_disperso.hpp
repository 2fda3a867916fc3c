// A BigTIFF larger than the 32-bit limits that takes a few blocks on disk: libtiff writes its
// strips and directory at the end of a file made sparse first, after a hole of `hueco` bytes.
#pragma once
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/imagen.hpp"

namespace quill::prueba {

enum class BigTiffDisperso { escrito, no_disperso, fallo };

// `img`: grey or RGB, 8 or 16 bits. no_disperso: the file system filled the hole (the file is
// removed; the caller skips its test).
inline BigTiffDisperso escribir_bigtiff_disperso(const std::filesystem::path& ruta, const codec::Imagen& img,
                                                 std::uint64_t hueco) {
  TIFF* t = TIFFOpen(ruta.c_str(), "w8");
  if (!t) return BigTiffDisperso::fallo;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.ancho);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.alto);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(img.canales));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(img.bits));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, img.canales >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  // libtiff puts each new strip at the end of the file: after the hole.
  bool bien = ::truncate(ruta.c_str(), off_t(hueco)) == 0;
  std::vector<unsigned char> fila(img.bytes_por_fila());
  for (std::uint32_t y = 0; bien && y < img.alto; ++y) {
    std::memcpy(fila.data(), img.datos.data() + y * fila.size(), fila.size());
    bien = TIFFWriteScanline(t, fila.data(), y, 0) == 1;
  }
  TIFFClose(t);
  struct stat st {};
  if (!bien || ::stat(ruta.c_str(), &st) != 0 || std::uint64_t(st.st_size) <= hueco) return BigTiffDisperso::fallo;
  if (std::uint64_t(st.st_blocks) * 512 > (64u << 20)) {
    std::filesystem::remove(ruta);
    return BigTiffDisperso::no_disperso;
  }
  return BigTiffDisperso::escrito;
}

}  // namespace quill::prueba
