#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "comun/json.hpp"
#include "comun/registro_json.hpp"
#include "estomago/cargar_foto.hpp"
#include "estomago/fabrica_fotos.hpp"
#include "soporte/crc32.hpp"
#include "soporte/tramo_sin_perdida.hpp"
#include "estomago/orientacion_jpeg.hpp"
#include "estomago/preview_jpeg.hpp"
#include "recetas/receta.hpp"

namespace quill::estomago {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;

// The bytes and media type inside a data URL.
struct Contenido {
  std::string mime, bytes;
};
Contenido contenido(const std::string& data_url) {
  const std::size_t coma = data_url.find(',');
  EXPECT_EQ(data_url.rfind("data:", 0), 0u);
  EXPECT_NE(coma, std::string::npos);
  const std::string cabeza = data_url.substr(5, coma - 5);
  EXPECT_TRUE(cabeza.ends_with(";base64")) << cabeza;
  auto b = codec::decodificar_base64(data_url.substr(coma + 1));
  EXPECT_TRUE(b) << b.error();
  return {cabeza.substr(0, cabeza.size() - 7), b ? *b : std::string()};
}

// A preview larger than the run threshold, with a real size.
std::string preview_real() { return prueba::jpeg_prueba(320, 200); }

class CargarFoto : public ::testing::Test {
 protected:
  CarpetaTemporal dir;
};

TEST_F(CargarFoto, RawConPreviewLaEnviaTalCual) {
  const std::string preview = preview_real();
  ASSERT_GT(preview.size(), kMinBytesPreview);
  const std::string archivo =
      prueba::crudo(std::string(500, '\x22') + prueba::tramo_sintetico(9000) + preview + std::string(64, '\x33'));
  escribir_archivo(dir / "DSC_0001.NEF", archivo);
  auto f = cargar_foto(dir / "DSC_0001.NEF");
  ASSERT_TRUE(f) << f.error();
  EXPECT_TRUE(f->es_raw);
  EXPECT_EQ(f->formato, "NEF");
  EXPECT_EQ(f->nombre, "DSC_0001.NEF");
  EXPECT_EQ(f->ancho, 320u);
  EXPECT_EQ(f->alto, 200u);
  const Contenido c = contenido(f->data_url);
  EXPECT_EQ(c.mime, "image/jpeg");
  EXPECT_EQ(c.bytes, preview);
  EXPECT_EQ(f->tamano_mb, static_cast<float>(archivo.size()) * 0x1p-20f);
  EXPECT_GE(f->tiempo_ms, 0.0f);
  EXPECT_FALSE(f->receta_sidecar);
}

TEST_F(CargarFoto, LosFlujosSinPerdidaDelSensorNoSonPreview) {
  // CR2: IFD0 with Make and Model, the baseline preview, then the much longer lossless sensor
  // stream. DNG: lossless-JPEG tiles, each larger than the preview. Only the preview counts.
  const std::string preview = preview_real();
  const std::string sensor = prueba::tramo_sin_perdida(preview.size() * 4);
  const std::string tiff = prueba::tiff_exif(1, false);
  struct Caso {
    const char* nombre;
    std::string bytes;
  };
  const Caso casos[] = {
      {"IMG_0001.CR2", tiff + preview + std::string(50, '\0') + sensor},
      {"teselas.dng", prueba::crudo(sensor + preview + sensor + sensor)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir_archivo(dir / c.nombre, c.bytes);
    auto f = cargar_foto(dir / c.nombre);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->ancho, 320u);
    EXPECT_EQ(f->alto, 200u);
    EXPECT_EQ(contenido(f->data_url).bytes, preview);
  }
  // Only sensor streams: no preview, so the whole file is decoded (and here fails).
  escribir_archivo(dir / "solo.cr2", prueba::crudo(sensor + sensor));
  EXPECT_FALSE(extraer_preview_jpeg(prueba::crudo(sensor + sensor)));
  auto f = cargar_foto(dir / "solo.cr2");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().rfind("RAW sin preview JPEG embebido: ", 0), 0u) << f.error();
}

TEST_F(CargarFoto, SinOrientacionDelContenedorValeLaDeLaPreview) {
  // A portrait RAF: the container is no TIFF, its preview says 6. The page gets 6 and a copy
  // that says 1, so it is turned exactly once. A container that names its own wins.
  const std::string preview = prueba::con_exif(preview_real(), prueba::tiff_exif(6, true));
  const std::string raf = "FUJIFILMCCD-RAW 0201FF383501" + std::string(200, '\0') + preview;
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::uint16_t esperada;
  };
  const Caso casos[] = {
      {"DSCF0001.RAF", raf, 6},
      {"IMG_0001.CR3", std::string("\0\0\0\x18" "ftypcrx ", 12) + std::string(100, '\0') + preview, 6},
      {"DSC_0001.NEF", prueba::tiff_exif(8, false) + preview, 8},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir_archivo(dir / c.nombre, c.bytes);
    auto f = cargar_foto(dir / c.nombre);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->exif.orientacion, c.esperada);
    const std::string copia = contenido(f->data_url).bytes;
    const auto campos = campos_orientacion(copia);
    ASSERT_EQ(campos.size(), 1u);
    EXPECT_EQ(copia.substr(campos[0].posicion, 2), std::string("\0\x01", 2));
  }
}

// A PNG with an eXIf chunk before its image data, its CRC right.
std::string png_con_exif(const std::string& png, const std::string& tiff) {
  std::string chunk;
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>((tiff.size() >> (8 * i)) & 0xFF);
  const std::string cuerpo = "eXIf" + tiff;
  const std::uint32_t c = prueba::crc32(cuerpo);
  chunk += cuerpo;
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>((c >> (8 * i)) & 0xFF);
  return png.substr(0, 33) + chunk + png.substr(33);  // after the signature and IHDR
}

// An extended WebP (VP8X with the EXIF flag) holding the lossless picture and an EXIF chunk.
std::string webp_con_exif(std::uint32_t ancho, std::uint32_t alto, const std::string& tiff) {
  const std::string simple = *codec::codificar_webp_sin_perdida(prueba::imagen_prueba(ancho, alto, false));
  const auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  std::string cuerpo = "WEBP";
  cuerpo += "VP8X" + le(10, 4) + std::string(1, '\x08') + std::string(3, '\0') + le(ancho - 1, 3) + le(alto - 1, 3);
  cuerpo += simple.substr(12);
  cuerpo += "EXIF" + le(static_cast<std::uint32_t>(tiff.size()), 4) + tiff + (tiff.size() % 2 ? std::string(1, '\0') : "");
  return "RIFF" + le(static_cast<std::uint32_t>(cuerpo.size()), 4) + cuerpo;
}

TEST_F(CargarFoto, PngYWebpConOrientacionExifComoLosJpeg) {
  // Their EXIF orientation reaches the page, and the copy it gets says 1 (a PNG's chunk CRC
  // written again), so the picture is turned once, by the page.
  struct Caso {
    const char* nombre;
    std::string bytes;
  };
  const Caso casos[] = {
      {"girada.png", png_con_exif(prueba::png_prueba(30, 20), prueba::tiff_exif(6, false))},
      {"girada.webp", webp_con_exif(30, 20, prueba::tiff_exif(6, true))},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir_archivo(dir / c.nombre, c.bytes);
    auto f = cargar_foto(dir / c.nombre);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->exif.orientacion, 6);
    EXPECT_EQ((std::pair{f->ancho, f->alto}), (std::pair{30u, 20u}));
    const std::string copia = contenido(f->data_url).bytes;
    const auto campos = campos_orientacion(copia);
    ASSERT_EQ(campos.size(), 1u);
    const bool be = campos[0].big_endian;
    EXPECT_EQ(copia.substr(campos[0].posicion, 2), std::string(be ? "\0\x01" : "\x01\0", 2));
    EXPECT_EQ(copia.size(), c.bytes.size());
    auto d = codec::decodificar(copia);
    ASSERT_TRUE(d) << d.error();
    EXPECT_TRUE(d->advertencia.empty()) << d->advertencia;
  }
  // Patched, the PNG is byte for byte the one built with orientation 1: value and chunk CRC.
  std::string copia = png_con_exif(prueba::png_prueba(30, 20), prueba::tiff_exif(6, false));
  ASSERT_EQ(anular_orientacion(copia), 1u);
  EXPECT_EQ(copia, png_con_exif(prueba::png_prueba(30, 20), prueba::tiff_exif(1, false)));
}

TEST_F(CargarFoto, PreviewConMiniaturaExifPropiaDaSuTamanoReal) {
  // The thumbnail's end marker inside the preview's APP1 segment does not cut the preview.
  const std::string preview = prueba::con_exif(prueba::jpeg_prueba(160, 120),
                                               prueba::tiff_exif(1, true, prueba::jpeg_prueba(16, 16)));
  escribir_archivo(dir / "c.arw", prueba::crudo(preview));
  auto f = cargar_foto(dir / "c.arw");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->ancho, 160u);
  EXPECT_EQ(f->alto, 120u);
  EXPECT_EQ(contenido(f->data_url).bytes, preview);
}

TEST_F(CargarFoto, PreviewDanadaDa6000x4000ConSusBytes) {
  // Two kinds of damage: entropy data overwritten (TurboJPEG only warns: the size check is
  // strict and counts it as damaged) and a Huffman table destroyed (a hard decode failure).
  std::string entropia = preview_real();
  for (std::size_t i = entropia.size() / 2; i < entropia.size() / 2 + 800; ++i) entropia[i] = '\x5A';
  std::string tabla = preview_real();
  const std::size_t dht = tabla.find("\xFF\xC4");
  ASSERT_NE(dht, std::string::npos);
  for (std::size_t i = dht + 5; i < dht + 21; ++i) tabla[i] = '\xEE';
  for (const std::string& danada : {entropia, tabla}) {
    escribir_archivo(dir / "x.cr2", prueba::crudo(danada));
    auto f = cargar_foto(dir / "x.cr2");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->ancho, 6000u);
    EXPECT_EQ(f->alto, 4000u);
    const Contenido c = contenido(f->data_url);
    EXPECT_EQ(c.mime, "image/jpeg");
    EXPECT_EQ(c.bytes, danada);
  }
}

TEST_F(CargarFoto, RawSinPreviewSeDecodificaYSeRecodificaEnJpeg) {
  // A TIFF-based RAW whose only picture is its TIFF image; a run of exactly 16384 bytes
  // does not count as a preview.
  const auto img = prueba::imagen_prueba(40, 30, false);
  escribir_archivo(dir / "a.dng", prueba::tiff_prueba(img) + prueba::tramo_sintetico(16384));
  auto f = cargar_foto(dir / "a.dng");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->ancho, 40u);
  EXPECT_EQ(f->alto, 30u);
  const Contenido c = contenido(f->data_url);
  EXPECT_EQ(c.mime, "image/jpeg");
  auto d = codec::decodificar(c.bytes);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->formato, codec::Formato::jpeg);
  EXPECT_EQ(d->imagen.ancho, 40u);
}

TEST_F(CargarFoto, ArchivosQueNoDecodificanDanElErrorDeSuTipo) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    const char* prefijo;
  };
  const Caso casos[] = {
      {"vacia.jpg", "", "JPEG inválido: "},
      {"vacia.jpeg", "no es una foto", "JPEG inválido: "},
      {"vacia.png", "", "PNG inválido: "},
      {"vacia.webp", "RIFF", "WebP inválido: "},
      {"vacia.tif", "", "Error decodificando imagen: "},
      {"vacia", "", "Error decodificando imagen: "},
      {"vacia.nef", "", "RAW sin preview JPEG embebido: "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir_archivo(dir / c.nombre, c.bytes);
    auto f = cargar_foto(dir / c.nombre);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().rfind(c.prefijo, 0), 0u) << f.error();
    EXPECT_GT(f.error().size(), std::string(c.prefijo).size()) << "falta el texto del códec";
  }
}

TEST_F(CargarFoto, ArchivoQueFaltaNombraLaRutaYElError) {
  for (const char* nombre : {"no-esta.jpg", "{}.jpg"}) {
    const auto ruta = dir / nombre;
    auto f = cargar_foto(ruta);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), "No se pudo leer " + ruta.string() + ": No such file or directory");
  }
}

TEST_F(CargarFoto, TiffSeEnviaComoPngSinPerdida) {
  const auto img = prueba::imagen_prueba(33, 17, true, 4);
  escribir_archivo(dir / "scan.TIFF", prueba::tiff_prueba(img));
  auto f = cargar_foto(dir / "scan.TIFF");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->formato, "TIFF");
  EXPECT_FALSE(f->es_raw);
  EXPECT_EQ(f->ancho, 33u);
  EXPECT_EQ(f->alto, 17u);
  const Contenido c = contenido(f->data_url);
  EXPECT_EQ(c.mime, "image/png");
  auto d = codec::decodificar(c.bytes);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->formato, codec::Formato::png);
  EXPECT_EQ(d->imagen.canales, img.canales);
  EXPECT_EQ(d->imagen.datos, img.datos);
}

TEST_F(CargarFoto, JpegPngYWebpSeEnvianComoSonSegunSuNombre) {
  const std::string png = prueba::png_prueba(12, 9);
  const std::string jpeg = prueba::jpeg_prueba(24, 16, false);
  struct Caso {
    const char* nombre;
    const std::string* bytes;
    const char* mime;
  };
  // A PNG named .jpg decodes by content and goes out as image/jpeg with its PNG bytes.
  const Caso casos[] = {{"p.jpg", &png, "image/jpeg"}, {"p.png", &png, "image/png"}, {"j.JPEG", &jpeg, "image/jpeg"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir_archivo(dir / c.nombre, *c.bytes);
    auto f = cargar_foto(dir / c.nombre);
    ASSERT_TRUE(f) << f.error();
    const Contenido k = contenido(f->data_url);
    EXPECT_EQ(k.mime, c.mime);
    EXPECT_EQ(k.bytes, *c.bytes);
    EXPECT_EQ(f->ancho, c.bytes == &png ? 12u : 24u);
  }
  auto webp = codec::codificar_webp_sin_perdida(prueba::imagen_prueba(8, 5, false));
  ASSERT_TRUE(webp) << webp.error();
  escribir_archivo(dir / "w.webp", *webp);
  auto f = cargar_foto(dir / "w.webp");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(contenido(f->data_url).mime, "image/webp");
  EXPECT_EQ(contenido(f->data_url).bytes, *webp);
  EXPECT_EQ(f->ancho, 8u);
}

TEST_F(CargarFoto, JpegTruncadoSeAbreAunqueElCodecAdvierta) {
  // A plain JPEG file cut short still opens (as a browser shows it); only a RAW preview's
  // size check is strict.
  std::string j = prueba::jpeg_prueba(64, 48);
  j.resize(j.size() * 2 / 3);
  escribir_archivo(dir / "cortada.jpg", j);
  auto f = cargar_foto(dir / "cortada.jpg");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->ancho, 64u);
  EXPECT_EQ(contenido(f->data_url).bytes, j);
}

TEST_F(CargarFoto, OrientacionSeisSoloCambiaDosBytesDeLaCopia) {
  const std::string jpeg = prueba::con_exif(prueba::jpeg_prueba(4, 2, false), prueba::tiff_exif(6, true));
  escribir_archivo(dir / "girada.jpg", jpeg);
  auto f = cargar_foto(dir / "girada.jpg");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->exif.orientacion, 6);  // the summary keeps what the file says
  EXPECT_EQ(f->ancho, 4u);
  EXPECT_EQ(f->alto, 2u);
  const std::string enviado = contenido(f->data_url).bytes;
  ASSERT_EQ(enviado.size(), jpeg.size());
  // Only the two bytes of the Orientation value may differ, and they now say 1.
  const auto campos = campos_orientacion(jpeg);
  ASSERT_EQ(campos.size(), 1u);
  const std::size_t pos = campos[0].posicion;
  EXPECT_EQ(jpeg.substr(pos, 2), std::string("\0\6", 2));
  EXPECT_EQ(enviado.substr(pos, 2), std::string("\0\1", 2));  // big-endian 1
  EXPECT_EQ(enviado.substr(0, pos), jpeg.substr(0, pos));
  EXPECT_EQ(enviado.substr(pos + 2), jpeg.substr(pos + 2));
  EXPECT_EQ(prueba::leer_archivo_entero(dir / "girada.jpg"), jpeg);                   // the file is untouched
}

TEST_F(CargarFoto, LaPreviewDeUnRawTambienSaleConOrientacionUno) {
  const std::string preview = prueba::con_exif(prueba::jpeg_prueba(160, 120), prueba::tiff_exif(8, false));
  escribir_archivo(dir / "v.nef", prueba::crudo(preview));
  auto f = cargar_foto(dir / "v.nef");
  ASSERT_TRUE(f) << f.error();
  std::string esperado = preview;
  const auto campos = campos_orientacion(esperado);
  ASSERT_EQ(campos.size(), 1u);
  esperado[campos[0].posicion] = '\1';
  EXPECT_EQ(contenido(f->data_url).bytes, esperado);
}

TEST(OrientacionJpeg, BytesHostilesNuncaSalenDeLaVista) {
  const std::string j = prueba::con_exif(prueba::jpeg_prueba(4, 2, false), prueba::tiff_exif(3, true));
  std::mt19937 gen(9);
  for (int i = 0; i < 2000; ++i) {
    std::string s = j.substr(0, gen() % (j.size() + 1));
    for (int k = 0; k < 4 && !s.empty(); ++k) s[gen() % std::min<std::size_t>(s.size(), 64)] = static_cast<char>(gen());
    for (const CampoOrientacion& c : campos_orientacion(s)) ASSERT_LE(c.posicion + 2, s.size());
    anular_orientacion(s);
  }
}

TEST(OrientacionJpeg, AmbosOrdenesYEstructurasQueNoSonJpeg) {
  for (bool be : {false, true}) {
    std::string j = prueba::con_exif(prueba::jpeg_prueba(4, 2, false), prueba::tiff_exif(8, be));
    const std::string antes = j;
    EXPECT_EQ(anular_orientacion(j), 1u);  // value 8 -> 1: one byte of the two changes
    const auto campos = campos_orientacion(j);
    ASSERT_EQ(campos.size(), 1u);
    EXPECT_EQ(campos[0].big_endian, be);
    EXPECT_EQ(j[campos[0].posicion + (be ? 1 : 0)], '\1');
    EXPECT_EQ(anular_orientacion(j), 0u);  // already 1
  }
  std::string png = prueba::png_prueba(3, 3);
  const std::string copia = png;
  EXPECT_EQ(anular_orientacion(png), 0u);
  EXPECT_EQ(png, copia);
  // Every prefix of a JPEG with EXIF is walked safely.
  const std::string j = prueba::con_exif(prueba::jpeg_prueba(4, 2, false), prueba::tiff_exif(3, false));
  for (std::size_t n = 0; n < 80; ++n) {
    std::string p = j.substr(0, n);
    anular_orientacion(p);
  }
}

TEST_F(CargarFoto, NombreQueNoEsUtf8) {
  const std::string nombre = "foto\xFF.jpg";
  escribir_archivo(dir / nombre, prueba::jpeg_prueba(8, 8, false));
  auto f = cargar_foto(dir / nombre);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->nombre, "Foto");
  EXPECT_EQ(f->formato, "JPG");
  EXPECT_NE(f->ruta.find("foto\xEF\xBF\xBD.jpg"), std::string::npos) << f->ruta;
  EXPECT_NO_THROW((void)serializar_compacto(foto_a_valor(*f)));
  EXPECT_NO_THROW((void)registro::escribir(foto_a_registro(*f), registro::Forma::Compacta));
}

TEST_F(CargarFoto, SidecarPresenteRotoOAusente) {
  escribir_archivo(dir / "a.jpg", prueba::jpeg_prueba(8, 8, false));
  auto sin = cargar_foto(dir / "a.jpg");
  ASSERT_TRUE(sin);
  EXPECT_FALSE(sin->receta_sidecar);

  recetas::RecetaRevelado r;
  r.exposicion_ev = 1.25f;
  auto texto = recetas::receta_a_json_legible(r);
  ASSERT_TRUE(texto);
  escribir_archivo(dir / "a.jpg.qmv", *texto);
  auto con = cargar_foto(dir / "a.jpg");
  ASSERT_TRUE(con);
  ASSERT_TRUE(con->receta_sidecar);
  EXPECT_EQ(*con->receta_sidecar, r);

  escribir_archivo(dir / "a.jpg.qmv", "{ roto");
  auto roto = cargar_foto(dir / "a.jpg");
  ASSERT_TRUE(roto) << roto.error();
  EXPECT_FALSE(roto->receta_sidecar);
}

TEST_F(CargarFoto, TresMebibytesSonTres) {
  std::string archivo = prueba::crudo(preview_real());
  archivo.resize(3145728, '\0');
  escribir_archivo(dir / "m.orf", archivo);
  auto f = cargar_foto(dir / "m.orf");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->tamano_mb, 3.0f);
}

}  // namespace
}  // namespace quill::estomago
