// The assistant's key store over a fake keyring, and its two commands on the real store with
// no session bus (the key then lives for the session only).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "asistente/clave_ia.hpp"
#include "main/despachador.hpp"

using namespace quill;
using namespace quill::asistente;

namespace {

// A keyring that answers (or not, while `caido`) and remembers what it holds.
struct LlaveroFalso {
  bool caido = false;
  std::optional<std::string> guardada;
  int escrituras = 0;
  Llavero llavero() {
    return Llavero{[this](std::string_view c) {
                     if (caido) return false;
                     ++escrituras;
                     guardada = std::string(c);
                     return true;
                   },
                   [this]() -> std::optional<std::string> {
                     if (caido) return std::nullopt;
                     return guardada.value_or("");
                   }};
  }
};

}  // namespace

TEST(AlmacenClaveIA, LlaveroQueRespondeYQueFalla) {
  struct Paso {
    bool caido;
    const char* guardar;  // nullptr: only read
    std::string clave;
    bool protegida;
  };
  // One store through a sequence: the keyring goes down and comes back.
  const Paso pasos[] = {
      {false, nullptr, "", true},            // nothing stored yet
      {false, "sk-uno", "sk-uno", true},     // stored in the keyring
      {false, nullptr, "sk-uno", true},
      {true, nullptr, "", false},            // keyring gone: nothing to read
      {true, "sk-dos", "sk-dos", false},     // kept for the session
      {false, nullptr, "sk-dos", false},     // the session's key wins over the keyring's
      {false, "sk-tres", "sk-tres", true},   // back in the keyring; the session copy goes
      {true, "", "", false},                 // clearing with no keyring clears the session
      {false, nullptr, "sk-tres", true},
      {false, "", "", true},                 // clearing in the keyring
      {false, nullptr, "", true},
  };
  LlaveroFalso falso;
  AlmacenClaveIA almacen(falso.llavero());
  int i = 0;
  for (const Paso& p : pasos) {
    falso.caido = p.caido;
    const EstadoClave e = p.guardar ? almacen.guardar(p.guardar) : almacen.leer();
    EXPECT_EQ(e.clave, p.clave) << "paso " << i;
    EXPECT_EQ(e.protegida, p.protegida) << "paso " << i;
    ++i;
  }
  EXPECT_EQ(falso.guardada, std::optional<std::string>(""));
}

TEST(ComandosAsistente, SinBusLaClaveValeParaLaSesion) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quill-prueba-bus", 1);
  auto ctx = contexto_nuevo();
  for (const char* solo : {"1", "0"}) {
    ::setenv("QUILLMERE_IA_SOLO_LOCAL", solo, 1);
    EXPECT_EQ(despachar_comando(Valor{{"cmd", "ia_leer_ajustes"}}, ctx)["solo_local"], std::string(solo) == "1");
  }
  const Valor antes = despachar_comando(Valor{{"cmd", "ia_leer_ajustes"}}, ctx);
  EXPECT_EQ(antes, (Valor{{"ok", true}, {"clave", ""}, {"protegida", false}, {"solo_local", false}}));

  const Valor g = despachar_comando(Valor{{"cmd", "ia_guardar_clave"}, {"clave", "sk-sesion"}}, ctx);
  EXPECT_EQ(g, (Valor{{"ok", true}, {"protegida", false}}));
  const Valor l = despachar_comando(Valor{{"cmd", "ia_leer_ajustes"}}, ctx);
  EXPECT_EQ(l["clave"], "sk-sesion");
  EXPECT_EQ(l["protegida"], false);

  // A key field of another type counts as absent: the key is cleared.
  despachar_comando(Valor{{"cmd", "ia_guardar_clave"}, {"clave", 5}}, ctx);
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "ia_leer_ajustes"}}, ctx)["clave"], "");
}
