/*
 * Exports a picture that arrives as a data URL: Base64 text is decoded to an encoded image, then
 * to pixels, which are resized if asked, optionally passed through an ink simulation, encoded and
 * written. A table row picks the encoder and the texts for the requested format, so success and
 * failure messages follow the same choice. Failures come back as error text, including exceptions
 * thrown along the way. The final write goes through the same atomic writer as the 16-bit export.
 */
#include "exportacion/exportar_imagen.hpp"

#include <algorithm>
#include <cmath>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/texto.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "exportacion/textos.hpp"

namespace quill::exportacion {

namespace {

std::uint8_t a_byte(float x) {
  const long v = std::lround(x);
  return static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255));
}

// One row per output format: its encoder, its failure texts and its success text's opening.
struct Salida {
  std::string_view formato;  // lower-cased `formato`; empty: every other value
  Resultado<std::string> (*codificar)(const codec::Imagen&, int calidad);
  std::string_view error_codificar, error_escribir, informe;
};

// The row with the empty name must stay last: salida_de returns the last row by position when no
// name matches. It is also the one row that uses the quality.
const Salida kSalidas[] = {
    {"webp", [](const codec::Imagen& i, int) { return codec::codificar_webp_sin_perdida(i); }, textos::kErrorArchivo,
     textos::kErrorArchivo, "Exportado "},
    {"tiff", [](const codec::Imagen& i, int) { return codec::codificar_tiff(i); }, textos::kErrorArchivo,
     textos::kErrorArchivo, "Exportado "},
    {"tif", [](const codec::Imagen& i, int) { return codec::codificar_tiff(i); }, textos::kErrorArchivo,
     textos::kErrorArchivo, "Exportado "},
    {"png", [](const codec::Imagen& i, int) { return codec::codificar_png(i); }, textos::kErrorArchivo,
     textos::kErrorArchivo, "Exportado "},
    // Encoded whole in memory: a file exists only when the encoding succeeded.
    {"jxl", [](const codec::Imagen& i, int) { return codec::codificar_jxl_sin_perdida(codec::a_rgb8(i)); },
     textos::kErrorCodificarJxl, textos::kErrorEscribirJxl, "Exportado JPEG-XL "},
    {"", [](const codec::Imagen& i, int q) { return codec::codificar_jpeg(i, q); }, textos::kErrorJpeg,
     textos::kErrorJpeg, "Exportado "},
};

const Salida& salida_de(const std::string& formato) {
  const std::string f = ascii_minusculas(formato);
  for (const Salida& s : kSalidas)
    if (s.formato == f) return s;
  return kSalidas[std::size(kSalidas) - 1];  // JPEG
}

}  // namespace

bool es_espacio_cmyk(const std::string& espacio) { return espacio.size() == 4 && ascii_minusculas(espacio) == "cmyk"; }

// Converts to CMYK and back with capped inks, so extremes are pulled in. Pure red has k = 0 and
// its magenta and yellow capped at 0.96, which gives (255, 10, 10). Black is held at k = 0.95 and
// comes out as (1, 1, 1).
void simular_tinta(std::uint8_t px[3]) {
  const float r = px[0] / 255.0f, g = px[1] / 255.0f, b = px[2] / 255.0f;
  const float k = std::clamp(1.0f - std::max({r, g, b}), 0.0f, 0.95f);
  const float d = std::max(1.0f - k, 0.0001f);
  const float c = std::clamp((1.0f - r - k) / d, 0.0f, 0.96f);
  const float m = std::clamp((1.0f - g - k) / d, 0.0f, 0.96f);
  const float y = std::clamp((1.0f - b - k) / d, 0.0f, 0.96f);
  px[0] = a_byte(255.0f * (1.0f - c) * (1.0f - k));
  px[1] = a_byte(255.0f * (1.0f - m) * (1.0f - k));
  px[2] = a_byte(255.0f * (1.0f - y) * (1.0f - k));
}

codec::Imagen simular_impresion(const codec::Imagen& img) {
  codec::Imagen rgb = codec::a_rgb8(img);
  // The i + 2 bound handles an empty buffer and never touches an incomplete triple.
  for (std::size_t i = 0; i + 2 < rgb.datos.size(); i += 3) simular_tinta(&rgb.datos[i]);
  return rgb;
}

Resultado<std::string> exportar_imagen(std::string_view data_url, const std::string& destino,
                                       std::uint32_t ancho, std::uint32_t alto, const std::string& formato,
                                       const std::string& espacio, int calidad) {
  if (auto e = comprobar_tamano_salida(ancho, alto, formato); !e) return Error{e.error()};
  try {
    const auto coma = data_url.find(',');
    // Text without a comma is taken as bare Base64.
    const std::string_view carga = coma == std::string_view::npos ? data_url : data_url.substr(coma + 1);
    auto bytes = codec::decodificar_base64(carga);
    if (!bytes) return error(std::string(textos::kErrorBase64) + bytes.error());
    auto dec = codec::decodificar(*bytes);
    if (!dec) return error(std::string(textos::kErrorBuffer) + dec.error());
    codec::Imagen img = std::move(dec->imagen);
    // Swapping with an empty string releases the memory, which clear() need not do, before the
    // resize allocates its own.
    std::string().swap(*bytes);
    // A zero side says nothing about the real size in the first check, so the decoded picture is
    // measured here.
    if (ancho == 0 || alto == 0)
      if (auto e = comprobar_tamano_salida(img.ancho, img.alto, formato); !e) return Error{e.error()};
    if (ancho != 0 && alto != 0 && (ancho != img.ancho || alto != img.alto)) {
      auto r = codec::redimensionar_lanczos3(img, ancho, alto);
      if (!r) return error(std::string(textos::kErrorBuffer) + r.error());
      img = std::move(*r);
    }
    // Runs after the resize, so the ink caps hold for the pixels that are encoded.
    if (es_espacio_cmyk(espacio)) img = simular_impresion(img);

    const Salida& salida = salida_de(formato);
    const std::string tam = std::to_string(img.ancho) + "×" + std::to_string(img.alto) + " px · " + espacio + ")";
    // The encoding is complete before the destination is touched, so a failed encoder leaves an
    // existing file as it was.
    auto datos = salida.codificar(img, calidad);
    if (!datos) return error(std::string(salida.error_codificar) + datos.error());
    if (auto e = escribir_exportacion(destino, *datos); !e) return error(std::string(salida.error_escribir) + e.error());
    return std::string(salida.informe) + destino + " (" + tam;
  } catch (const std::exception& e) {
    // No memory for a buffer: the failure text of the format asked for.
    return error(std::string(salida_de(formato).error_codificar) + e.what());
  }
}

}  // namespace quill::exportacion
