#include <gtest/gtest.h>
#include <stdlib.h>

#include "plataforma/caja_mensaje.hpp"

namespace {

using quill::plataforma::preguntar_si_no;
using quill::plataforma::RespuestaCaja;

TEST(Caja, RespondenElBackendElAjusteOSinPantallaNo) {
  // This test process never opens a display: without a backend or setting the answer is No.
  ::unsetenv("QUILLMERE_PRUEBA_CAJA");
  EXPECT_EQ(preguntar_si_no("t", "x"), RespuestaCaja::No);
  ::setenv("QUILLMERE_PRUEBA_CAJA", "si", 1);
  EXPECT_EQ(preguntar_si_no("t", "x"), RespuestaCaja::Si);
  ::setenv("QUILLMERE_PRUEBA_CAJA", "no", 1);
  EXPECT_EQ(preguntar_si_no("t", "x"), RespuestaCaja::No);

  std::string visto;
  quill::plataforma::fijar_backend_caja([&](const std::string& titulo, const std::string& texto) {
    visto = titulo + "|" + texto;
    return RespuestaCaja::Si;
  });
  EXPECT_EQ(preguntar_si_no("Título", "Texto"), RespuestaCaja::Si);  // the backend wins
  EXPECT_EQ(visto, "Título|Texto");
  quill::plataforma::fijar_backend_caja(nullptr);
  EXPECT_EQ(preguntar_si_no("t", "x"), RespuestaCaja::No);
  ::unsetenv("QUILLMERE_PRUEBA_CAJA");
}

}  // namespace
