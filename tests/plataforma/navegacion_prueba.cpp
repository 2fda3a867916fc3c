/*
 * Runs decidir_navegacion over a table of addresses against one fixed page origin and checks where
 * each goes: kept in the view, sent to the system browser, taken as a dropped file or ignored.
 * gtest runs the single test body once per row, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include "plataforma/vista_web.hpp"

namespace {

using quill::plataforma::DecisionNavegacion;
using quill::plataforma::decidir_navegacion;

struct Caso {
  const char* uri;
  DecisionNavegacion esperada;
};

constexpr const char* kOrigen = "http://127.0.0.1:41234/";

class Navegacion : public ::testing::TestWithParam<Caso> {};

TEST_P(Navegacion, DecideSegunOrigenYEsquema) {
  EXPECT_EQ(decidir_navegacion(GetParam().uri, kOrigen), GetParam().esperada) << GetParam().uri;
}

// The rows with HTTPS and FILE in capitals expect the same answers as lower case, since a URI
// scheme ignores case.
INSTANTIATE_TEST_SUITE_P(
    Tabla, Navegacion,
    ::testing::Values(
        Caso{"http://127.0.0.1:41234/?k=abc", DecisionNavegacion::Permitir},
        Caso{"http://127.0.0.1:41234/", DecisionNavegacion::Permitir},
        // Another port or host of this machine is not the page.
        Caso{"http://127.0.0.1:412345/", DecisionNavegacion::NavegadorSistema},
        Caso{"http://127.0.0.1:41235/", DecisionNavegacion::NavegadorSistema},
        Caso{"http://localhost:41234/", DecisionNavegacion::NavegadorSistema},
        Caso{"https://ollama.com/library", DecisionNavegacion::NavegadorSistema},
        Caso{"HTTPS://example.org/", DecisionNavegacion::NavegadorSistema},
        Caso{"blob:http://127.0.0.1:41234/0f2c-11", DecisionNavegacion::Permitir},
        Caso{"data:image/png;base64,AAAA", DecisionNavegacion::Permitir},
        Caso{"about:blank", DecisionNavegacion::Permitir},
        Caso{"file:///home/ana/fotos/DSC_0001.NEF", DecisionNavegacion::Soltado},
        Caso{"FILE:///tmp/a.jpg", DecisionNavegacion::Soltado},
        Caso{"mailto:ana@example.org", DecisionNavegacion::Ignorar},
        Caso{"javascript:alert(1)", DecisionNavegacion::Ignorar},
        Caso{"sin-esquema", DecisionNavegacion::Ignorar}));

}  // namespace
