// TIFF from and into memory through libtiff's client I/O, with per-handle error handlers
// (libtiff 4.5 open options), so concurrent calls never share an error text.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/detalle.hpp"
#include "codec/presupuesto.hpp"
#include "codec/textos.hpp"

namespace quill::codec {

using detalle::rellenar;

namespace {

// Largest single allocation libtiff may make on our behalf (strip and tile buffers), and the
// largest tile we read into; our own pixel buffers are bounded by kMaxPixeles. BigTIFF files
// of any size are read (the whole file is in memory; offsets are 64-bit throughout).
constexpr tmsize_t kMaxAsignacionTiff = tmsize_t{2} << 30;
// Above this many encoded bytes a classic TIFF (32-bit offsets) cannot hold the file.
constexpr std::uint64_t kMaxTiffClasico = 0xF0000000ull;

// An in-memory file: read over `datos`, or written into `salida` or `salida_bytes`.
struct Flujo {
  const unsigned char* datos = nullptr;
  std::uint64_t tamano = 0;
  std::string* salida = nullptr;
  Bytes* salida_bytes = nullptr;
  std::uint64_t escrito = 0;  // written file's size (its buffer may be laid out larger)
  std::uint64_t posicion = 0;
  std::string mensaje;  // first error libtiff reported on this handle

  bool escribe() const { return salida || salida_bytes; }
};

int al_error(TIFF*, void* usuario, const char* modulo, const char* fmt, va_list args) {
  auto* f = static_cast<Flujo*>(usuario);
  if (f->mensaje.empty()) {
    char texto[512];
    std::vsnprintf(texto, sizeof texto, fmt, args);
    try {
      f->mensaje = modulo && *modulo ? std::string(modulo) + ": " + texto : std::string(texto);
    } catch (...) {
    }
  }
  return 1;  // handled: the process-wide handler is not called
}
int al_aviso(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tmsize_t leer(thandle_t h, void* destino, tmsize_t n) {
  auto* f = static_cast<Flujo*>(h);
  if (!f->datos || n < 0 || f->posicion >= f->tamano) return 0;
  const std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->tamano - f->posicion);
  std::memcpy(destino, f->datos + f->posicion, k);
  f->posicion += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t escribir(thandle_t h, void* origen, tmsize_t n) {
  auto* f = static_cast<Flujo*>(h);
  if (!f->escribe() || n < 0) return -1;
  try {
    const std::uint64_t fin = f->posicion + static_cast<std::uint64_t>(n);
    char* base;
    if (f->salida) {
      if (fin > f->salida->size()) f->salida->resize(fin);
      base = f->salida->data();
    } else {
      if (fin > f->salida_bytes->size()) f->salida_bytes->resize(fin);
      base = reinterpret_cast<char*>(f->salida_bytes->data());
    }
    // A seek past the end leaves a hole that reads as zeros, as in a file.
    if (f->posicion > f->escrito) std::memset(base + f->escrito, 0, static_cast<std::size_t>(f->posicion - f->escrito));
    // Rows laid out in place (TiffEnSitio) are already where libtiff writes them.
    if (base + f->posicion != origen) std::memcpy(base + f->posicion, origen, static_cast<std::size_t>(n));
    f->posicion = fin;
    f->escrito = std::max(f->escrito, fin);
  } catch (...) {
    return -1;
  }
  return n;
}
toff_t buscar(thandle_t h, toff_t desplazamiento, int origen) {
  auto* f = static_cast<Flujo*>(h);
  const std::uint64_t tamano = f->escribe() ? f->escrito : f->tamano;
  std::uint64_t base = origen == SEEK_CUR ? f->posicion : origen == SEEK_END ? tamano : 0;
  const std::uint64_t nueva = base + desplazamiento;  // toff_t is unsigned; wrap = rewind
  if (nueva < base && static_cast<std::int64_t>(desplazamiento) >= 0) return static_cast<toff_t>(-1);
  f->posicion = nueva;
  return nueva;
}
int cerrar(thandle_t) { return 0; }
toff_t tamano(thandle_t h) {
  auto* f = static_cast<Flujo*>(h);
  return f->escribe() ? f->escrito : f->tamano;
}
int mapear(thandle_t h, void** base, toff_t* n) {
  auto* f = static_cast<Flujo*>(h);
  if (!f->datos) return 0;
  *base = const_cast<unsigned char*>(f->datos);  // libtiff only reads a read-only mapping
  *n = f->tamano;
  return 1;
}
void desmapear(thandle_t, void*, toff_t) {}

void silenciar_manejadores_globales() {
  static std::once_flag una_vez;
  std::call_once(una_vez, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

TIFF* abrir(Flujo& f, const char* modo) {
  silenciar_manejadores_globales();
  TIFFOpenOptions* op = TIFFOpenOptionsAlloc();
  if (!op) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(op, kMaxAsignacionTiff);
  TIFFOpenOptionsSetErrorHandlerExtR(op, al_error, &f);
  TIFFOpenOptionsSetWarningHandlerExtR(op, al_aviso, &f);
  TIFF* t = TIFFClientOpenExt("memoria", modo, &f, leer, escribir, buscar, cerrar, tamano, mapear,
                              desmapear, op);
  TIFFOpenOptionsFree(op);
  return t;
}

struct CerrarTiff {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using ManejadorTiff = std::unique_ptr<TIFF, CerrarTiff>;

Error error_tiff(const Flujo& f, const char* respaldo) {
  return error(rellenar(textos::kTiff, f.mensaje.empty() ? std::string(respaldo) : f.mensaje));
}

struct Campos {
  std::uint32_t ancho = 0, alto = 0;
  std::uint16_t muestras = 1, bits = 1, fotometria = 0xFFFF, planar = PLANARCONFIG_CONTIG;
  std::uint16_t formato_muestra = SAMPLEFORMAT_UINT, n_extra = 0, tintas = INKSET_CMYK;
  bool tiene_fotometria = false;
  bool alfa_asociada = false;  // the first extra sample is premultiplied alpha
};

Campos leer_campos(TIFF* t) {
  Campos c;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &c.ancho);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &c.alto);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &c.muestras);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &c.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &c.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &c.formato_muestra);
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &c.tintas);
  c.tiene_fotometria = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &c.fotometria) == 1;
  std::uint16_t* tipos = nullptr;
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &c.n_extra, &tipos);
  c.alfa_asociada = c.n_extra > 0 && tipos && tipos[0] == EXTRASAMPLE_ASSOCALPHA;
  return c;
}

// Kinds of stored sample the direct reader converts; libtiff hands them in the machine's order.
enum class Muestra { ninguna, u8, u16, f16, f32, f64 };

Muestra tipo_muestra(const Campos& c) {
  if (c.formato_muestra == SAMPLEFORMAT_UINT) return c.bits == 8 ? Muestra::u8 : c.bits == 16 ? Muestra::u16 : Muestra::ninguna;
  if (c.formato_muestra != SAMPLEFORMAT_IEEEFP) return Muestra::ninguna;
  return c.bits == 16 ? Muestra::f16 : c.bits == 32 ? Muestra::f32 : c.bits == 64 ? Muestra::f64 : Muestra::ninguna;
}

std::size_t bytes_muestra(Muestra m) {
  switch (m) {
    case Muestra::u8: return 1;
    case Muestra::u16:
    case Muestra::f16: return 2;
    case Muestra::f32: return 4;
    case Muestra::f64: return 8;
    case Muestra::ninguna: break;
  }
  return 0;
}

// What the direct reader makes of a file: integer samples keep their depth (8 or 16 bits);
// floating-point samples become 16-bit; CMYK becomes RGB (RGBA with its alpha).
struct Lectura {
  Muestra muestra = Muestra::ninguna;
  bool cmyk = false;
  int canales = 0, bits = 0;
};

// Layouts read sample for sample; everything else goes through libtiff's RGBA reader (which
// serves 8-bit CMYK, and refuses floating point and CMYK of more than 8 bits).
std::optional<Lectura> lectura_directa(const Campos& c) {
  Lectura l;
  l.muestra = tipo_muestra(c);
  if (l.muestra == Muestra::ninguna || !c.tiene_fotometria) return std::nullopt;
  l.bits = l.muestra == Muestra::u8 ? 8 : 16;
  l.canales = c.muestras;
  const bool con_alfa = c.n_extra == 1;
  switch (c.fotometria) {
    case PHOTOMETRIC_RGB:
      if (c.muestras == 3 || (c.muestras == 4 && con_alfa)) return l;
      break;
    case PHOTOMETRIC_MINISBLACK:
      if (c.muestras == 1 || (c.muestras == 2 && con_alfa)) return l;
      break;
    case PHOTOMETRIC_SEPARATED:
      // Four inks (and alpha), interleaved: each pixel is turned into RGB as it is read.
      if (l.muestra != Muestra::u8 && c.tintas == INKSET_CMYK && c.planar == PLANARCONFIG_CONTIG &&
          (c.muestras == 4 || (c.muestras == 5 && con_alfa))) {
        l.cmyk = true;
        l.canales = c.muestras - 1;
        return l;
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

float de_medio(std::uint16_t h) {
  const std::uint32_t signo = std::uint32_t{h & 0x8000u} << 16;
  std::uint32_t exponente = (h >> 10) & 0x1F, mantisa = h & 0x3FFu;
  std::uint32_t bits;
  if (exponente == 0x1F) {
    bits = signo | 0x7F800000u | (mantisa << 13);  // infinity, NaN
  } else if (exponente != 0) {
    bits = signo | ((exponente + 112) << 23) | (mantisa << 13);
  } else if (mantisa == 0) {
    bits = signo;
  } else {  // subnormal: normalise
    exponente = 113;
    while (!(mantisa & 0x400u)) {
      mantisa <<= 1;
      --exponente;
    }
    bits = signo | (exponente << 23) | ((mantisa & 0x3FFu) << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Display range 0..1 to 16 bits; NaN and negatives give 0, values above 1 give 65535.
std::uint16_t de_real(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 65535;
  return static_cast<std::uint16_t>(v * 65535.0 + 0.5);
}

template <class T>
T leer_como(const unsigned char* o) {
  T v;
  std::memcpy(&v, o, sizeof v);
  return v;
}

// Converts `n` stored samples at `o` to the picture's depth `D`, writing one every `paso`
// samples from `d`. 8-bit samples go to 8-bit pictures, every other kind to 16-bit ones.
template <class D>
void convertir_muestras(Muestra m, const unsigned char* o, std::size_t n, D* d, std::size_t paso) {
  for (std::size_t i = 0; i < n; ++i, d += paso) {
    switch (m) {
      case Muestra::u8: *d = static_cast<D>(o[i]); break;
      case Muestra::u16: *d = static_cast<D>(leer_como<std::uint16_t>(o + 2 * i)); break;
      case Muestra::f16: *d = static_cast<D>(de_real(de_medio(leer_como<std::uint16_t>(o + 2 * i)))); break;
      case Muestra::f32: *d = static_cast<D>(de_real(leer_como<float>(o + 4 * i))); break;
      case Muestra::f64: *d = static_cast<D>(de_real(leer_como<double>(o + 8 * i))); break;
      case Muestra::ninguna: break;
    }
  }
}

// Ink amounts to RGB as libtiff's RGBA reader does for 8 bits: each colour is what its ink and
// the black ink leave of the paper, (1 - ink) * (1 - black).
void cmyk_a_rgb(const std::uint16_t* tinta, bool alfa, bool asociada, std::uint16_t* rgb) {
  std::uint32_t c[4] = {tinta[0], tinta[1], tinta[2], tinta[3]};
  if (alfa && asociada) {  // premultiplied inks to straight ones first
    const std::uint32_t a = tinta[4];
    for (auto& v : c) v = a == 0 ? 0 : std::min<std::uint32_t>(65535, (v * 65535 + a / 2) / a);
  }
  const std::uint64_t papel_negro = 65535 - c[3];
  for (int k = 0; k < 3; ++k)
    rgb[k] = static_cast<std::uint16_t>(((65535 - c[k]) * papel_negro + 32767) / 65535);
  if (alfa) rgb[3] = tinta[4];
}

// Writes `w` pixels of row `y` from column `x0`, stored at `o`: every sample of each pixel
// (`plano` < 0) or only sample `plano` (separate planes).
void volcar(const Lectura& l, const Campos& c, Imagen& img, std::uint32_t y, std::uint32_t x0, std::uint32_t w,
            int plano, const unsigned char* o) {
  const std::size_t canales = img.canales;
  const std::size_t inicio = (std::size_t{y} * img.ancho + x0) * canales;
  if (l.cmyk) {
    const std::size_t paso = std::size_t{c.muestras} * bytes_muestra(l.muestra);
    std::uint16_t tinta[5];
    for (std::uint32_t x = 0; x < w; ++x) {
      convertir_muestras(l.muestra, o + x * paso, c.muestras, tinta, 1);
      cmyk_a_rgb(tinta, c.muestras == 5, c.alfa_asociada, img.muestras16() + inicio + x * canales);
    }
    return;
  }
  const std::size_t desde = inicio + static_cast<std::size_t>(plano < 0 ? 0 : plano);
  const std::size_t n = plano < 0 ? std::size_t{w} * canales : w;
  const std::size_t paso = plano < 0 ? 1 : canales;
  if (img.bits == 8)
    convertir_muestras(l.muestra, o, n, img.datos.data() + desde, paso);
  else
    convertir_muestras(l.muestra, o, n, img.muestras16() + desde, paso);
}

// Bytes of the one tile or row buffer the direct reader allocates besides the picture (0 when
// it reads rows straight into the picture).
std::uint64_t bytes_temporales(TIFF* t, const Campos& c, const Lectura& l) {
  if (TIFFIsTiled(t)) return static_cast<std::uint64_t>(std::clamp<tmsize_t>(TIFFTileSize(t), 0, kMaxAsignacionTiff));
  const bool sin_conversion = !l.cmyk && (l.muestra == Muestra::u8 || l.muestra == Muestra::u16);
  if (c.planar == PLANARCONFIG_CONTIG && sin_conversion) return 0;
  return TIFFScanlineSize64(t);
}

bool leer_directo(TIFF* t, const Campos& c, const Lectura& l, Imagen& img) {
  const std::size_t bps = bytes_muestra(l.muestra);
  const bool separados = c.planar == PLANARCONFIG_SEPARATE;
  const std::size_t muestras_pixel = separados ? 1 : c.muestras;
  const int planos = separados ? c.muestras : 1;
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tam = TIFFTileSize(t);
    const std::uint64_t fila_tesela = std::uint64_t{tw} * muestras_pixel * bps;
    // A tile is bounded like libtiff's own buffers and not zero-filled (a header may announce
    // a tile of gigabytes over a picture of a few pixels; TIFFReadTile fills it or fails).
    if (tw == 0 || th == 0 || tam <= 0 || tam > kMaxAsignacionTiff ||
        static_cast<std::uint64_t>(tam) < fila_tesela * th)
      return false;
    // A plain array: a vector's per-byte construction and destruction loops, which only the
    // optimiser removes, would cost seconds on such a tile in an unoptimised or sanitised build.
    auto tesela = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(tam));
    for (std::uint32_t y0 = 0; y0 < c.alto; y0 += th) {
      for (std::uint32_t x0 = 0; x0 < c.ancho; x0 += tw) {
        const std::uint32_t w = std::min(tw, c.ancho - x0), h = std::min(th, c.alto - y0);
        for (int s = 0; s < planos; ++s) {
          if (TIFFReadTile(t, tesela.get(), x0, y0, 0, static_cast<std::uint16_t>(s)) < 0) return false;
          for (std::uint32_t y = 0; y < h; ++y)
            volcar(l, c, img, y0 + y, x0, w, separados ? s : -1, tesela.get() + y * fila_tesela);
        }
      }
    }
    return true;
  }
  const std::uint64_t fila_archivo = std::uint64_t{c.ancho} * muestras_pixel * bps;
  if (TIFFScanlineSize64(t) != fila_archivo) return false;
  if (bytes_temporales(t, c, l) == 0) {  // stored as the picture holds it: rows read in place
    for (std::uint32_t y = 0; y < c.alto; ++y)
      if (TIFFReadScanline(t, img.datos.data() + y * img.bytes_por_fila(), y, 0) < 0) return false;
    return true;
  }
  // One stored row (of one sample, for separate planes) at a time, converted into the picture.
  // TIFFReadScanline fills it or fails.
  auto fila = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(fila_archivo));
  for (int s = 0; s < planos; ++s) {
    for (std::uint32_t y = 0; y < c.alto; ++y) {
      if (TIFFReadScanline(t, fila.get(), y, static_cast<std::uint16_t>(s)) < 0) return false;
      volcar(l, c, img, y, 0, c.ancho, separados ? s : -1, fila.get());
    }
  }
  return true;
}

// RGBA pixels to RGB in place; the buffer keeps its size (and the reservation with it).
void quitar_alfa(Imagen& img) {
  std::uint8_t* d = img.datos.data();
  for (std::size_t i = 0, n = img.pixeles(); i < n; ++i) std::memmove(d + i * 3, d + i * 4, 3);
  img.datos.resize(img.pixeles() * 3);
  img.canales = 3;
}

Resultado<Decodificada> decodificar_tiff_sin_excepciones(std::string_view bytes,
                                                         std::uint64_t maximo_pixeles) {
  if (bytes.empty()) return error(rellenar(textos::kTiff, textos::kDatosVacios));
  Flujo f;
  f.datos = reinterpret_cast<const unsigned char*>(bytes.data());
  f.tamano = bytes.size();
  ManejadorTiff t(abrir(f, "r"));
  if (!t) return error_tiff(f, textos::kTiffSinImagen);
  const Campos c = leer_campos(t.get());
  if (auto ok = comprobar_tamano(c.ancho, c.alto, maximo_pixeles); !ok) return error(rellenar(textos::kTiff, ok.error()));

  Decodificada r;
  r.formato = Formato::tiff;
  if (const auto l = lectura_directa(c)) {
    // Not zero-filled: leer_directo writes every byte when it succeeds, and a header with no
    // data behind it fails before the pages it announced are touched.
    auto img = crear_imagen_decodificada(c.ancho, c.alto, l->canales, l->bits, bytes_temporales(t.get(), c, *l));
    if (!img) return error(rellenar(textos::kTiff, img.error()));
    if (leer_directo(t.get(), c, *l, *img)) {
      img->reserva->reducir_a(img->datos.size());  // the tile or row buffer is gone
      // PNG and the page hold straight alpha (CMYK was made straight as it was read).
      if (c.alfa_asociada && !l->cmyk) desmultiplicar_alfa(*img);
      r.imagen = std::move(img.valor());
      return r;
    }
    if (!f.mensaje.empty()) return error_tiff(f, "");
    // A layout the direct reader does not cover: RGBA reader.
  }
  char motivo[1024] = {};
  if (!TIFFRGBAImageOK(t.get(), motivo)) return error(rellenar(textos::kTiff, motivo));
  auto img = crear_imagen_decodificada(c.ancho, c.alto, 4, 8);
  if (!img) return error(rellenar(textos::kTiff, img.error()));
  auto* raster = reinterpret_cast<std::uint32_t*>(img->datos.data());
  // Asking for the file's own orientation keeps the rows and columns as stored, like the direct
  // reader: the Orientation tag is applied once, by whoever shows the picture (libtiff would
  // otherwise flip, but never turn, a turned file). stop_on_error: without it libtiff skips
  // strips or tiles it cannot read and reports success, leaving those rows as the unfilled
  // buffer held them.
  std::uint16_t orientacion = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientacion);
  if (orientacion < ORIENTATION_TOPLEFT || orientacion > ORIENTATION_LEFTBOT) orientacion = ORIENTATION_TOPLEFT;
  if (!TIFFReadRGBAImageOriented(t.get(), c.ancho, c.alto, raster, orientacion, 1))
    return error_tiff(f, textos::kDatosCortos);
  // Packed ABGR words to R, G, B, A bytes whatever the machine's byte order.
  for (std::size_t i = 0, n = img->pixeles(); i < n; ++i) {
    const std::uint32_t v = raster[i];
    unsigned char* p = img->datos.data() + i * 4;
    p[0] = TIFFGetR(v);
    p[1] = TIFFGetG(v);
    p[2] = TIFFGetB(v);
    p[3] = TIFFGetA(v);
  }
  // libtiff's RGBA reader premultiplies the alpha of RGB layouts (whichever kind the file
  // holds) and passes a grey one through as stored.
  if (c.n_extra > 0 && (c.fotometria == PHOTOMETRIC_RGB || c.alfa_asociada)) desmultiplicar_alfa(*img);
  if (c.n_extra == 0) quitar_alfa(*img);
  r.imagen = std::move(img.valor());
  return r;
}

Estado comprobar_disposicion(std::uint32_t ancho, std::uint32_t alto, int canales, int bits) {
  if (canales < 1 || canales > 4 || (bits != 8 && bits != 16))
    return error(rellenar(textos::kTiff, rellenar(textos::kDisposicion, canales, bits)));
  if (ancho == 0 || alto == 0) return error(rellenar(textos::kTiff, rellenar(textos::kTamanoCero, ancho, alto)));
  return exito();
}

// Above kMaxTiffClasico bytes of samples the file needs BigTIFF's 64-bit offsets.
bool necesita_bigtiff(std::uint64_t bytes_muestras) { return bytes_muestras > kMaxTiffClasico; }

void poner_campos(TIFF* tif, std::uint32_t ancho, std::uint32_t alto, std::uint16_t canales, std::uint16_t bits) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, ancho);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, alto);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, canales);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, canales >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (canales == 2 || canales == 4) {
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
}

Resultado<std::string> codificar_tiff_sin_excepciones(const Imagen& img) {
  if (auto ok = comprobar_disposicion(img.ancho, img.alto, img.canales, img.bits); !ok) return Error{ok.error()};
  const std::size_t fila = img.bytes_por_fila();
  if (img.datos.size() < fila * img.alto) return error(rellenar(textos::kTiff, textos::kDatosCortos));
  std::string salida;
  Flujo f;
  f.salida = &salida;
  ManejadorTiff t(abrir(f, necesita_bigtiff(std::uint64_t{fila} * img.alto) ? "w8" : "w"));
  if (!t) return error_tiff(f, textos::kTiffSinImagen);
  TIFF* tif = t.get();
  poner_campos(tif, img.ancho, img.alto, img.canales, img.bits);
  // Uncompressed without predictor: libtiff does not modify the rows (a predictor would encode
  // them in place, and would then need a copy per row).
  auto* base = const_cast<std::uint8_t*>(img.datos.data());
  for (std::uint32_t y = 0; y < img.alto; ++y)
    if (TIFFWriteScanline(tif, base + y * fila, y, 0) < 0) return error_tiff(f, "TIFFWriteScanline");
  if (!TIFFWriteDirectory(tif)) return error_tiff(f, "TIFFWriteDirectory");
  t.reset();
  if (!f.mensaje.empty()) return error_tiff(f, "");
  return salida;
}

}  // namespace

Resultado<Decodificada> decodificar_tiff(std::string_view bytes, std::uint64_t maximo_pixeles) {
  try {
    return decodificar_tiff_sin_excepciones(bytes, maximo_pixeles);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kTiff, textos::kSinMemoria));
  }
}

Resultado<TiffEnSitio> TiffEnSitio::crear(std::uint32_t ancho, std::uint32_t alto, std::uint8_t canales,
                                          std::uint8_t bits) {
  try {
    if (auto ok = comprobar_disposicion(ancho, alto, canales, bits); !ok) return Error{ok.error()};
    if (auto ok = comprobar_tamano(ancho, alto); !ok) return error(rellenar(textos::kTiff, ok.error()));
    TiffEnSitio t;
    t.ancho_ = ancho;
    t.alto_ = alto;
    t.canales_ = canales;
    t.bits_ = bits;
    t.bytes_fila_ = std::size_t{ancho} * canales * (bits / 8);
    const std::uint64_t muestras = std::uint64_t{t.bytes_fila_} * alto;
    t.inicio_ = necesita_bigtiff(muestras) ? 16 : 8;  // libtiff's header, written first
    // Room for the directory and its strip tables too: they follow the rows without a move.
    t.archivo_.reserve(t.inicio_ + muestras + std::uint64_t{alto} * 16 + 4096);
    t.archivo_.resize(t.inicio_ + muestras);  // not filled: the caller writes every row
    return t;
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kTiff, textos::kSinMemoria));
  }
}

Resultado<Bytes> TiffEnSitio::terminar() {
  try {
    Flujo f;
    f.salida_bytes = &archivo_;
    ManejadorTiff t(abrir(f, inicio_ == 16 ? "w8" : "w"));
    if (!t) return error_tiff(f, textos::kTiffSinImagen);
    TIFF* tif = t.get();
    poner_campos(tif, ancho_, alto_, canales_, bits_);
    std::uint32_t filas_tira = 0;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &filas_tira);
    filas_tira = std::clamp<std::uint32_t>(filas_tira, 1, alto_);
    // Strips are appended at the file's end in order: each lands on its rows, and the write
    // copies nothing. Checked, so that a libtiff laying strips out otherwise fails cleanly.
    for (std::uint32_t tira = 0, y = 0; y < alto_; ++tira, y += filas_tira) {
      const std::size_t n = std::size_t{std::min(filas_tira, alto_ - y)} * bytes_fila_;
      const std::uint64_t donde = inicio_ + std::uint64_t{y} * bytes_fila_;
      if (f.escrito != donde) return error(rellenar(textos::kTiff, textos::kTirasFueraDeSitio));
      if (TIFFWriteRawStrip(tif, tira, archivo_.data() + donde, static_cast<tmsize_t>(n)) < 0)
        return error_tiff(f, "TIFFWriteRawStrip");
    }
    if (!TIFFWriteDirectory(tif)) return error_tiff(f, "TIFFWriteDirectory");
    t.reset();
    if (!f.mensaje.empty()) return error_tiff(f, "");
    archivo_.resize(f.escrito);
    return std::move(archivo_);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kTiff, textos::kSinMemoria));
  }
}

Resultado<std::string> codificar_tiff(const Imagen& img) {
  try {
    return codificar_tiff_sin_excepciones(img);
  } catch (const std::bad_alloc&) {
    return error(rellenar(textos::kTiff, textos::kSinMemoria));
  }
}

}  // namespace quill::codec
