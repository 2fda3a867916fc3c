/*
 * Runs the 16-bit export end to end: synthetic DNG files go in, either through exportar_16bit_raw
 * or as commands sent to despachar_comando, and the files that come out are decoded and compared.
 * The reference pixels come from esperada, which calls the RAW decoder, the CPU development and
 * the quantisation directly, so lossless formats can be checked sample for sample. The dialog
 * backend, the write-failure hook and the thread-count variable are state that outlives a call, so
 * the tests that set one clear it again before later work relies on the defaults.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "soporte/carpeta_temporal.hpp"
#include "codec/decodificar.hpp"
#include "comun/archivo.hpp"
#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "soporte/jxl_prueba.hpp"
#include "exportacion/revelado_cpu.hpp"
#include "musculos/raw14/decodificar_raw14.hpp"
#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::exportacion;

namespace {

using Carpeta = prueba::CarpetaTemporal;

// A mosaic with a gradient, so that every format's samples say something.
fs::path dng_degradado(const fs::path& dir, std::uint32_t ancho = 48, std::uint32_t alto = 32) {
  // The modulo keeps samples within 14 bits, 0 to 16383, and makes the ramp wrap. At x = 47, y =
  // 31 the sum is 15557 + 16027 = 31584, which is stored as 15200.
  prueba::DngSintetico d;
  d.ancho = ancho;
  d.alto = alto;
  d.datos.resize(std::size_t{d.ancho} * d.alto);
  for (std::uint32_t y = 0; y < d.alto; ++y)
    for (std::uint32_t x = 0; x < d.ancho; ++x)
      d.datos[std::size_t{y} * d.ancho + x] = static_cast<std::uint16_t>((x * 331 + y * 517) % 16384);
  // The size is part of the name, so frames of different sizes can share a folder without
  // overwriting one another.
  const fs::path f = dir / ("degradado_" + std::to_string(ancho) + "x" + std::to_string(alto) + ".dng");
  d.escribir(f);
  return f;
}

// What the CPU path makes of the file, as the 16- or 8-bit RGB image the encoders receive.
codec::Imagen esperada(const fs::path& raw, bool de16) {
  // Develops with default parameters, so the result is a valid reference just for exports that
  // also use ParamsExportGpu{}; a test with other adjustments has to build its own.
  auto frame = decodificar_raw14(raw.string(), 12000);
  EXPECT_TRUE(frame.ok());
  const auto v = revelar_cpu_f32(frame->pixeles_rgba, ParamsExportGpu{});
  return *a_imagen(v, frame->ancho, frame->alto, de16);
}

// A frame filled from three constants, for the tests that look at sizes, messages and files rather
// than at pixel values.
fs::path dng_plano(const fs::path& dir) {
  prueba::DngSintetico d;
  d.ancho = 48;
  d.alto = 32;
  d.llenar_cfa(6000, 5000, 4000);
  const fs::path f = dir / "plano.dng";
  d.escribir(f);
  return f;
}

}  // namespace

TEST(Cuantizacion, RedondeoYLimites) {
  // One input with its expected code at both depths, so that the two quantisers are held to the
  // same rounding and limits.
  struct Caso { float v; std::uint16_t a16; std::uint8_t a8; };
  // The scale is the largest code: 0.25 gives 16383.75 and 63.75, rounded to 16384 and 64. Values
  // past either end saturate, infinities included, and NaN must give 0; converting a NaN to an
  // integer without a check is undefined in C++.
  const Caso casos[] = {
      {0.5f, 32768, 128},  // 32767.5 and 127.5 round away from zero
      {1.0f, 65535, 255},  {1.5f, 65535, 255}, {0.0f, 0, 0},          {-0.2f, 0, 0},
      {std::nanf(""), 0, 0}, {-std::numeric_limits<float>::infinity(), 0, 0},
      {std::numeric_limits<float>::infinity(), 65535, 255}, {0.25f, 16384, 64},
  };
  for (const auto& c : casos) {
    // The input is streamed into the message because the row would otherwise be unknown when a
    // check fails.
    EXPECT_EQ(cuantizar16(c.v), c.a16) << c.v;
    EXPECT_EQ(cuantizar8(c.v), c.a8) << c.v;
  }
}

TEST(Exportar16Bit, TablaDeFormatosLeidaConLasBibliotecas) {
  Carpeta c;
  const fs::path raw = dng_degradado(*c);
  // Both depths are built once, before the loop, and each row picks the one its format can hold.
  const codec::Imagen img16 = esperada(raw, true), img8 = esperada(raw, false);
  // de16 selects the reference image. The value desconocido marks the JPEG XL row, which is read
  // with a separate decoder instead of codec::decodificar.
  struct Caso { const char* formato; codec::Formato esperado; bool de16; const char* informe; };
  // The rows fix three rules: the format name is matched without regard to case, an empty or
  // unknown name produces JPEG, and the report still prints the name that was asked for, in upper
  // case. So "gif" writes a JPEG but reports "(GIF)". The words "16-bit real" belong to the TIFF
  // and PNG rows.
  const Caso casos[] = {
      {"TIFF", codec::Formato::tiff, true, "Exportado 16-bit real (TIFF) · 48×32 px · CPU f32 Safe · "},
      {"tif", codec::Formato::tiff, true, "Exportado 16-bit real (TIF) · 48×32 px · CPU f32 Safe · "},
      {"Png", codec::Formato::png, true, "Exportado 16-bit real (PNG) · 48×32 px · CPU f32 Safe · "},
      {"webp", codec::Formato::webp, false, "Exportado (WEBP) · 48×32 px · CPU f32 Safe · "},
      {"JXL", codec::Formato::desconocido, false, "Exportado (JXL) · 48×32 px · CPU f32 Safe · "},
      {"jpg", codec::Formato::jpeg, false, "Exportado (JPG) · 48×32 px · CPU f32 Safe · "},
      {"", codec::Formato::jpeg, false, "Exportado () · 48×32 px · CPU f32 Safe · "},
      {"gif", codec::Formato::jpeg, false, "Exportado (GIF) · 48×32 px · CPU f32 Safe · "},
  };
  for (const auto& k : casos) {
    // The destination's extension plays no part: every file is named .tiff.
    const fs::path f = c / (std::string("salida_") + k.formato + ".tiff");
    // Tier 2 selects the CPU path, which is why the expected reports say "CPU f32 Safe", and the
    // two zeros keep the frame's own size.
    auto r = exportar_16bit_raw(raw, f, 2, ParamsExportGpu{}, 0, 0, k.formato);
    ASSERT_TRUE(r.ok()) << r.error();
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The elapsed time that follows differs from run to run, so of the rest just the unit at the
    // end is checked.
    EXPECT_EQ(r->rfind(k.informe, 0), 0u) << *r;
    EXPECT_EQ(r->substr(r->size() - 3), " ms");
    const std::string bytes = *leer_archivo(f, 1 << 24);
    if (k.esperado == codec::Formato::desconocido) {
      // "jxl": lossless JPEG XL (not JPEG bytes under that name) that decodes back exactly.
      auto j = codec::prueba::decodificar_jxl_prueba(bytes);
      ASSERT_TRUE(j.has_value());
      EXPECT_EQ(j->ancho, 48u);
      EXPECT_EQ(j->alto, 32u);
      // With both end iterators given, std::equal also fails when the lengths differ, so a short
      // or padded buffer can't pass.
      EXPECT_TRUE(std::equal(j->datos.begin(), j->datos.end(), img8.datos.begin(), img8.datos.end()));
      continue;
    }
    auto d = codec::decodificar(bytes);
    ASSERT_TRUE(d.ok()) << k.formato << ": " << d.error();
    EXPECT_EQ(d->formato, k.esperado) << k.formato;
    EXPECT_EQ(d->imagen.canales, 3) << k.formato;
    // WebP is compared with the 8-bit reference and TIFF and PNG with the 16-bit one; mixing them
    // would fail on the bit depth before the samples matter.
    const codec::Imagen& ref = k.de16 ? img16 : img8;
    // JPEG is lossy, so its decoded samples can't equal the reference. The file bytes are compared
    // with a direct encoding of the 8-bit image instead.
    if (k.esperado == codec::Formato::jpeg) {
      // JPEG at quality 75 from the same samples.
      EXPECT_EQ(bytes, *codec::codificar_jpeg(img8, 75)) << k.formato;
    } else {
      // Lossless formats give the samples back exactly.
      EXPECT_EQ(d->imagen.bits, ref.bits) << k.formato;
      // Equal samples here mean that decoding, development, quantisation and encoding all agree
      // with the reference chain.
      EXPECT_EQ(d->imagen.datos, ref.datos) << k.formato;
    }
  }
}

TEST(Exportar16Bit, RedimensionYErrores) {
  Carpeta c;
  const fs::path raw = dng_plano(*c);
  // Both sides are given, so the output is exactly 20×10 even though the source is 48×32, a
  // different aspect ratio.
  auto r = exportar_16bit_raw(raw, c / "r.png", 2, ParamsExportGpu{}, 20, 10, "png");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->find("20×10 px"), std::string::npos);
  const auto redim = codec::decodificar(*leer_archivo(c / "r.png", 1 << 20));
  EXPECT_EQ(redim->imagen.ancho, 20u);
  EXPECT_EQ(redim->imagen.alto, 10u);
  EXPECT_EQ(redim->imagen.bits, 16);  // resampled as 16-bit
  // A resize needs both sides: with a height of 0 the width of 20 is ignored and the report shows
  // the original 48×32.
  r = exportar_16bit_raw(raw, c / "w.png", 2, ParamsExportGpu{}, 20, 0, "png");
  EXPECT_NE(r->find("48×32 px"), std::string::npos);
  // Asking for the size the frame already has is accepted and reported as that size.
  r = exportar_16bit_raw(raw, c / "s.png", 2, ParamsExportGpu{}, 48, 32, "png");
  EXPECT_NE(r->find("48×32 px"), std::string::npos);
  // A decoder error is returned as it is and nothing is written.
  { std::ofstream(c / "falso.nef") << "no es un raw"; }
  // The extension is that of a RAW file but the content is plain text, so the decoder has to
  // reject it. The missing destination afterwards shows that no output file is created before
  // decoding succeeds.
  r = exportar_16bit_raw(c / "falso.nef", c / "nada.tiff", 2, ParamsExportGpu{}, 0, 0, "tiff");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(c / "nada.tiff"));
  // Over an existing file: written whole through a temporary file, its permissions kept; a
  // failed write leaves the old file as it was and no temporary file behind.
  const fs::path viejo = c / "viejo.tiff";
  { std::ofstream(viejo) << "anterior"; }
  // Owner read and write plus group read is mode 0640. A new file under the common umask 022 would
  // get 0644, so keeping 0640 can't happen by accident there.
  fs::permissions(viejo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The hook returns the error text the write must fail with. It is cleared straight after the
  // export, because the later exports in this test need real writes.
  fijar_fallo_escritura([](const fs::path&) { return std::string("disco lleno"); });
  r = exportar_16bit_raw(raw, viejo, 2, ParamsExportGpu{}, 0, 0, "tiff");
  fijar_fallo_escritura(nullptr);
  ASSERT_FALSE(r.ok());
  // The injected reason is appended to the export's own prefix. TIFF uses the 16-bit wording,
  // while the WebP export below, an 8-bit format, reports "Error guardando: " without it.
  EXPECT_EQ(r.error(), "Error guardando 16-bit: disco lleno");
  // The old content is read back after the failure: had the export truncated the destination
  // before writing, "anterior" would be gone.
  EXPECT_EQ(*leer_archivo(viejo, 100), "anterior");
  fijar_fallo_escritura([](const fs::path&) { return std::string("sin espacio"); });
  r = exportar_16bit_raw(raw, viejo, 2, ParamsExportGpu{}, 0, 0, "webp");
  fijar_fallo_escritura(nullptr);
  EXPECT_EQ(r.error(), "Error guardando: sin espacio");
  // With the hook cleared, the same export over the same file goes through, and the permissions
  // set earlier must survive the replacement.
  r = exportar_16bit_raw(raw, viejo, 2, ParamsExportGpu{}, 0, 0, "tiff");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(fs::status(viejo).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::size_t archivos = 0;
  // The comparison yields 0 or 1, so the sum counts the names that begin with a dot, the form in
  // which a left-over temporary file would show up.
  for (const auto& e : fs::directory_iterator(*c)) archivos += e.path().filename().string()[0] == '.';
  EXPECT_EQ(archivos, 0u) << "temporary files left";
  // An unwritable destination keeps the 16-bit failure text.
  r = exportar_16bit_raw(raw, c / "no" / "x.tiff", 2, ParamsExportGpu{}, 0, 0, "tiff");
  // The folder "no" was not created, so the write fails for a real reason. The text after the
  // prefix depends on the system, hence the prefix-only check.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error guardando 16-bit: ", 0), 0u);
}

// The CPU path develops each row as the decoder hands it over, on every worker: on a frame
// of several bands with odd sides it writes the bytes of the whole-frame path, whatever the
// number of threads.
TEST(Exportar16Bit, PorFilasIgualAlFrameEnteroConCualquierHilo) {
  Carpeta c;
  const std::uint32_t ancho = 1501, alto = 203;
  const fs::path raw = dng_degradado(*c, ancho, alto);
  const codec::Imagen img16 = esperada(raw, true), img8 = esperada(raw, false);
  ParamsExportGpu p;
  p.ev = 0.4f;
  p.contraste = 0.3f;
  p.vibrance = 0.5f;
  // This reference can't come from esperada, which uses default parameters. Three adjustments are
  // set so that the row-by-row path is also compared where development does more than the
  // defaults.
  const auto v = revelar_cpu_f32(decodificar_raw14(raw.string(), 12000)->pixeles_rgba, p);
  const codec::Imagen con_ajustes = *a_imagen(v, ancho, alto, true);
  for (const char* formato : {"tiff", "png", "webp"}) {
    std::string bytes[2];
    // The first pass runs with one thread and the second with seven. Both files are kept so their
    // bytes can be compared after the variable is removed.
    for (int k = 0; k < 2; ++k) {
      ::setenv("QUILLMERE_RAW14_HILOS", k == 0 ? "1" : "7", 1);
      const fs::path f = c / (std::string("s") + std::to_string(k) + "." + formato);
      auto r = exportar_16bit_raw(raw, f, 2, ParamsExportGpu{}, 0, 0, formato);
      ASSERT_TRUE(r.ok()) << r.error();
      bytes[k] = *leer_archivo(f, 1 << 26);
    }
    ::unsetenv("QUILLMERE_RAW14_HILOS");
    // Whole files are compared, not just samples, so a thread count that changed the layout or
    // compression would also be noticed.
    EXPECT_EQ(bytes[0], bytes[1]) << formato;
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the buffers: the samples
    // alone take 1501 × 203 × 6 = 1,828,218 bytes.
    if (std::string_view(formato) == "tiff") {
      // Written in place, row by row: the encoder's file of the same samples.
      EXPECT_TRUE(bytes[1] == *codec::codificar_tiff(img16));
    }
    auto dec = codec::decodificar(bytes[1]);
    ASSERT_TRUE(dec.ok()) << formato;
    // WebP holds 8-bit samples, so it is measured against img8 while the other two formats must
    // return the 16-bit image.
    EXPECT_EQ(dec->imagen.datos, std::string_view(formato) == "webp" ? img8.datos : img16.datos) << formato;
  }
  // Runs after the thread variable has been removed, so the adjusted export uses the default
  // number of threads.
  auto r = exportar_16bit_raw(raw, c / "a.tiff", 2, p, 0, 0, "tiff");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(codec::decodificar(*leer_archivo(c / "a.tiff", 1 << 26))->imagen.datos, con_ajustes.datos);
}

TEST(ComandosExportacion, DialogoYValoresPorDefecto) {
  Carpeta c;
  std::vector<plataforma::PeticionDialogo> vistos;
  std::optional<std::string> respuesta;
  // The callback captures by reference: it records each request in vistos and returns whatever
  // respuesta holds at that moment. While respuesta is empty the dialog counts as cancelled;
  // assigning a path later turns the same backend into one that accepts.
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo& p) {
    vistos.push_back(p);
    return respuesta;
  });
  auto ctx = contexto_nuevo();
  // No format is given, so the suggested name must carry the default .jpg, and the cancel is
  // reported with ok set to true because it is not an error.
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "exportar_imagen"}}, ctx), (Valor{{"cancelado", true}, {"ok", true}}));
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos[0].nombre_inicial, "quillmere.jpg");
  // The params value is a number and there is no RAW path, yet the answer is still the cancel
  // reply: the dialog comes before either is looked at.
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "exportar_16bit_raw"}, {"params", 3}}, ctx),
            (Valor{{"cancelado", true}, {"ok", true}}));
  EXPECT_EQ(vistos.back().nombre_inicial, "quillmere_16bit.tiff");
  respuesta = (c / "x.tiff").string();
  const fs::path raw = dng_plano(*c);
  // The request names no format, and its params is an object with a single field; the export must
  // still succeed and write to the path the dialog returned.
  const Valor r = despachar_comando(Valor{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", raw.string()},
                                          {"params", Valor{{"ev", 1}}}},
                                    ctx);
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_TRUE(fs::exists(c / "x.tiff"));
  // The backend holds references to vistos and respuesta, so it has to be removed before they go
  // out of scope.
  plataforma::fijar_backend_dialogos(nullptr);
}

TEST(ComandosExportacion, CancelarNoLlamaNadaYFaltaRuta) {
  Carpeta c;
  // Counts the dialogs, so the test can tell a real cancel from a request that was answered
  // without asking.
  int dialogos = 0;
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo&) {
    ++dialogos;
    return std::optional<std::string>();
  });
  auto ctx = contexto_nuevo();
  // Nothing is validated before the dialog, and a cancel calls no export: a RAW path that
  // does not exist and an empty picture still give exactly the cancel reply.
  const Valor cancelado{{"cancelado", true}, {"ok", true}};
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", (c / "no.dng").string()}}, ctx),
            cancelado);
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "exportar_imagen"}, {"data_url", ""}}, ctx), cancelado);
  // Both bad requests reached the dialog, and the folder is checked next to confirm that neither
  // wrote a file.
  EXPECT_EQ(dialogos, 2);
  EXPECT_TRUE(fs::is_empty(*c));
  plataforma::fijar_backend_dialogos(nullptr);
  // The first value is null and stands for a request without the key at all; the others are an
  // empty string, a number and an array. All four must give the same reply, so a wrong type is
  // treated like a missing path.
  for (const Valor& ruta : {Valor(), Valor(""), Valor(7), Valor::array({"a.jpg"})}) {
    Valor pet{{"cmd", "archivista_miniatura"}};
    if (!ruta.is_null()) pet["ruta"] = ruta;
    EXPECT_EQ(despachar_comando(pet, ctx), (Valor{{"msg", "Falta ruta"}, {"ok", false}})) << pet.dump();
  }
}

TEST(ComandosExportacion, ParametrosIlegiblesDanLosValoresPorDefecto) {
  Carpeta c;
  const fs::path raw = dng_degradado(*c);
  std::optional<std::string> destino;
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo&) { return destino; });
  auto ctx = contexto_nuevo();
  // Exports the same RAW under a new name and returns the file's bytes, so two parameter sets can
  // be compared by comparing strings. A null params leaves the key out of the request, and destino
  // must be set before dispatching because the dialog callback returns it.
  auto exportar = [&](const char* nombre, const Valor* params) {
    destino = (c / nombre).string();
    Valor pet{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", raw.string()}, {"formato", "png"}};
    if (params) pet["params"] = *params;
    const Valor r = despachar_comando(pet, ctx);
    EXPECT_EQ(r["ok"], true) << r.dump();
    return *leer_archivo(c / nombre, 1 << 24);
  };
  const std::string por_defecto = exportar("defecto.png", nullptr);
  // An object, a number and a string are none of them the array form. The object matters most: its
  // ev of 1 must not be applied on its own, so the file equals the default one byte for byte.
  const Valor solo_ev{{"ev", 1}}, numero(3), texto("x");
  EXPECT_EQ(exportar("solo_ev.png", &solo_ev), por_defecto);
  EXPECT_EQ(exportar("numero.png", &numero), por_defecto);
  EXPECT_EQ(exportar("texto.png", &texto), por_defecto);
  // The defaults carry luces 0.35: an explicit neutral record develops differently.
  const Valor neutro = Valor::array({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, false});
  EXPECT_NE(exportar("neutro.png", &neutro), por_defecto);
  // Differs from the neutral array just at index 1, where 0.35 replaces 0. That is the position of
  // luces, and restoring it brings back the default file exactly.
  const Valor como_defecto = Valor::array({0, 0.35, 0, 0, 0, 0, 0, 0, 1, 0, false});
  EXPECT_EQ(exportar("arreglo.png", &como_defecto), por_defecto);
  // The export's own failure comes back unchanged, with ok false.
  destino = (c / "x.tiff").string();
  const Valor r = despachar_comando(Valor{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", (c / "no.dng").string()}}, ctx);
  EXPECT_EQ(r["ok"], false);
  // The expected text is obtained by calling the export directly on the same missing source, so
  // the test doesn't repeat the message. The destinations differ, which also shows that the error
  // doesn't depend on them.
  EXPECT_EQ(r["msg"], exportar_16bit_raw((c / "no.dng").string(), c / "y.tiff", 2, {}, 0, 0, "tiff").error());
  // exportar_imagen's defaults: JPEG, "sRGB", suggested "quillmere.jpg".
  std::string sugerido;
  // The returned path has no extension, so the JPEG found at the end comes from the default format
  // and not from the file name.
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo& p) {
    sugerido = p.nombre_inicial;
    return std::optional<std::string>((c / "pagina").string());
  });
  auto png = codec::crear_imagen(8, 8, 4, 8);
  const Valor ri = despachar_comando(
      Valor{{"cmd", "exportar_imagen"}, {"data_url", codec::data_url("image/png", *codec::codificar_png(*png))}}, ctx);
  plataforma::fijar_backend_dialogos(nullptr);
  EXPECT_EQ(ri, (Valor{{"msg", "Exportado " + (c / "pagina").string() + " (8×8 px · sRGB)"}, {"ok", true}}));
  EXPECT_EQ(sugerido, "quillmere.jpg");
  EXPECT_EQ(codec::detectar_formato(*leer_archivo(c / "pagina", 1 << 20)), codec::Formato::jpeg);
}
