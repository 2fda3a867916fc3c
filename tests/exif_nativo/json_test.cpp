// The two JSON forms of the EXIF summary.
#include <gtest/gtest.h>

#include "comun/json.hpp"
#include "comun/registro_json.hpp"
#include "exif_nativo/exif_foto.hpp"

namespace quill::exif {
namespace {

// Checks that one summary yields two different JSON texts: the record form keeps field order and
// short float decimals, while the value form sorts its keys and widens floats to double. The
// sample is filled by position, so its values must follow the member order of ExifFoto.
ExifFoto ejemplo() {
  return {"NIKON D850", "24-70", 800, 2.8f, "1/250s", 24.5f, "2024:05:06 07:08:09", 1234, 200000, 6};
}

TEST(ExifJson, RegistroEnOrdenDeCampos) {
  EXPECT_EQ(registro::escribir(exif_a_registro(ejemplo()), registro::Forma::Compacta),
            R"({"camara":"NIKON D850","lente":"24-70","iso":800,"apertura":2.8,"velocidad_texto":"1/250s",)"
            R"("focal_mm":24.5,"fecha":"2024:05:06 07:08:09","disparos_obturador":1234,"vida_util_ref":200000,)"
            R"("orientacion":6})");
  // A default record still writes every key: unset optionals become null, texts "" and plain
  // numbers 0.
  EXPECT_EQ(registro::escribir(exif_a_registro(ExifFoto{}), registro::Forma::Compacta),
            R"({"camara":"","lente":"","iso":null,"apertura":null,"velocidad_texto":"","focal_mm":null,)"
            R"("fecha":"","disparos_obturador":null,"vida_util_ref":0,"orientacion":0})");
}

TEST(ExifJson, ValorOrdenadoYEnsanchado) {
  // 2.8f is not exact in binary, so widening exposes 2.799999952316284; 24.5 is exact and prints
  // unchanged.
  EXPECT_EQ(serializar_compacto(exif_a_valor(ejemplo())),
            R"({"apertura":2.799999952316284,"camara":"NIKON D850","disparos_obturador":1234,)"
            R"("fecha":"2024:05:06 07:08:09","focal_mm":24.5,"iso":800,"lente":"24-70","orientacion":6,)"
            R"("velocidad_texto":"1/250s","vida_util_ref":200000})");
  ExifFoto raro;
  // JSON has no NaN or infinity, so these two present values must end as null, just like the unset
  // iso.
  raro.apertura = std::numeric_limits<float>::quiet_NaN();
  raro.focal_mm = std::numeric_limits<float>::infinity();
  const Valor v = exif_a_valor(raro);
  EXPECT_TRUE(v["apertura"].is_null());
  EXPECT_TRUE(v["focal_mm"].is_null());
  EXPECT_TRUE(v["iso"].is_null());
  EXPECT_TRUE(v["orientacion"].is_number_unsigned());
}

}  // namespace
}  // namespace quill::exif
