/*
 * Checks the two JSON shapes of a loaded photo, both built from one sample and written as compact
 * text. The record shape keeps a fixed field order and prints floats with short decimals, so it is
 * compared whole. The value shape sorts its keys and widens floats to double, so it is probed by
 * fragments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comun/json.hpp"
#include "comun/registro_json.hpp"
#include "estomago/foto_cargada.hpp"

namespace quill::estomago {
namespace {

// The lens, date, focal length, shutter count and recipe stay unset on purpose: the tests expect
// them as empty strings or null.
FotoCargada foto() {
  FotoCargada f;
  f.ruta = "/fotos/DSC_0001.NEF";
  f.nombre = "DSC_0001.NEF";
  f.formato = "NEF";
  f.es_raw = true;
  f.ancho = 6000;
  f.alto = 4000;
  // 0.65 has no exact float: the nearest, widened to double, prints as 0.6499999761581421, while
  // the shortest text that identifies the float is 0.65.
  f.tamano_mb = 0.65f;
  f.tiempo_ms = 12.5f;
  f.data_url = "data:image/jpeg;base64,AAAA";
  f.exif.camara = "NIKON D850";
  f.exif.iso = 400;
  f.exif.apertura = 2.8f;
  f.exif.velocidad_texto = "1/250s";
  f.exif.vida_util_ref = 200000;
  f.exif.orientacion = 6;
  return f;
}

TEST(FotoJson, FormaRegistroEnOrdenDeCamposConDecimalesCortos) {
  const std::string s = registro::escribir(foto_a_registro(foto()), registro::Forma::Compacta);
  EXPECT_EQ(s,
            "{\"ruta\":\"/fotos/DSC_0001.NEF\",\"nombre\":\"DSC_0001.NEF\",\"formato\":\"NEF\","
            "\"es_raw\":true,\"ancho\":6000,\"alto\":4000,\"tamano_mb\":0.65,\"tiempo_ms\":12.5,"
            "\"data_url\":\"data:image/jpeg;base64,AAAA\",\"receta_sidecar\":null,"
            "\"exif\":{\"camara\":\"NIKON D850\",\"lente\":\"\",\"iso\":400,\"apertura\":2.8,"
            "\"velocidad_texto\":\"1/250s\",\"focal_mm\":null,\"fecha\":\"\","
            "\"disparos_obturador\":null,\"vida_util_ref\":200000,\"orientacion\":6}}");
}

TEST(FotoJson, FormaValorConClavesOrdenadasYFlotantesEnsanchados) {
  const std::string s = serializar_compacto(foto_a_valor(foto()));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(s.rfind("{\"alto\":4000,\"ancho\":6000,\"data_url\":", 0), 0u) << s;
  EXPECT_NE(s.find("\"tamano_mb\":0.6499999761581421"), std::string::npos) << s;
  EXPECT_NE(s.find("\"apertura\":2.799999952316284"), std::string::npos) << s;
  EXPECT_NE(s.find("\"exif\":{\"apertura\":"), std::string::npos) << s;
  EXPECT_NE(s.find("\"receta_sidecar\":null,\"ruta\":"), std::string::npos) << s;
}

TEST(FotoJson, RecetaEnAmbasFormasYNoFinitosComoNulo) {
  FotoCargada f = foto();
  f.receta_sidecar = recetas::RecetaRevelado{};
  // JSON has no infinity, so both shapes must write null here.
  f.tiempo_ms = std::numeric_limits<float>::infinity();
  const Valor v = foto_a_valor(f);
  EXPECT_EQ(v["receta_sidecar"], recetas::receta_a_valor(*f.receta_sidecar));
  EXPECT_TRUE(v["tiempo_ms"].is_null());
  const std::string r = registro::escribir(foto_a_registro(f), registro::Forma::Compacta);
  EXPECT_NE(r.find("\"tiempo_ms\":null"), std::string::npos) << r;
  const std::string receta =
      registro::escribir(recetas::receta_a_registro(*f.receta_sidecar), registro::Forma::Compacta);
  // The recipe must appear nested exactly as it is written alone, directly before exif.
  EXPECT_NE(r.find("\"receta_sidecar\":" + receta + ",\"exif\":"), std::string::npos) << r;
}

}  // namespace
}  // namespace quill::estomago
