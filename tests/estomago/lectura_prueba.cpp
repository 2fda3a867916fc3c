/*
 * Writes files of chosen sizes into a temporary folder, reads them back through leer_foto and
 * compares size and bytes. Failures come back as a result without a value whose error() holds the
 * text, so the error cases test that result and need no exception handling.
 */
#include <gtest/gtest.h>

#include <random>

#include "estomago/fabrica_fotos.hpp"
#include "estomago/lectura_foto.hpp"

namespace quill::estomago {
namespace {

TEST(LecturaFoto, ArchivosGrandesYPequenosSeLeenEnterosYExactos) {
  prueba::CarpetaTemporal dir;
  std::mt19937 gen(3);
  // Sizes around the mapped-read threshold and the chunk boundaries.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, (std::size_t{4} << 20) - 1, std::size_t{13} << 20,
                        (std::size_t{25} << 20) + 12345}) {
    SCOPED_TRACE(n);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    prueba::escribir_archivo(dir / "f.nef", bytes);
    // The 1 GiB limit lies far above the largest size, 25 MiB + 12345, so no read here is refused
    // for size.
    auto b = leer_foto(dir / "f.nef", 1ull << 30);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->size(), n);
    EXPECT_TRUE(b->vista() == bytes);
    BytesArchivo movido = std::move(*b);
    EXPECT_EQ(movido.size(), n);
  }
}

TEST(LecturaFoto, ErroresDelSistemaYLimite) {
  prueba::CarpetaTemporal dir;
  auto carpeta = leer_foto(dir.ruta(), 1 << 20);
  ASSERT_FALSE(carpeta);
  EXPECT_EQ(carpeta.error(), "Is a directory");
  auto falta = leer_foto(dir / "no", 1 << 20);
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.error(), "No such file or directory");
  prueba::escribir_archivo(dir / "g.nef", std::string(5u << 20, 'x'));
  // 5 MiB against a limit of 1 MiB: only the refusal is checked, not its text.
  EXPECT_FALSE(leer_foto(dir / "g.nef", 1u << 20));
}

}  // namespace
}  // namespace quill::estomago
