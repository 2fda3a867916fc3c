/*
 * Checks the catalog's JSON form and its storage on disk. One sample index feeds the tests: it is
 * written to text, read back, and then altered through a parsed copy or by splicing text to probe
 * what the reader accepts and how it words its refusals. The last test uses a real temporary
 * folder and an injected write failure to show that an existing catalog survives.
 */
#include "archivista/catalogo.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "archivista/fabrica_archivo.hpp"
#include "comun/archivo.hpp"

namespace quill::archivista {
namespace {

using prueba::registro;

IndiceArchivista indice_de_prueba() {
  IndiceArchivista i;
  i.raiz = "/fotos/ra\\íz";
  i.actualizado_seg = 1700000123;
  // Packs a quote, a backslash, a tab, a control byte and a non-ASCII letter into one path, so a
  // single record exercises the different string escapes.
  RegistroArchivo a = registro("/fotos/a \"b\"\\c\t\x01/ñ.jpg", "ñ.jpg");
  a.iso = std::nullopt;
  a.luma_media = 0.45f;
  RegistroArchivo b = registro("/fotos/b.nef", "b.nef");
  b.iso = 6400;
  b.luma_media = 0.1f + 0.2f;
  b.es_raw = b.tiene_qmv = b.tiene_piel = b.es_mejor_rafaga = true;
  // The largest 64-bit value fits neither a signed integer nor, exactly, a double, so a reader
  // passing through either would change it.
  b.dhash = UINT64_MAX;
  b.foco_score = 99;
  b.estrellas = 5;
  b.cliente = "Señora Núñez";
  i.registros = {a, b};
  return i;
}

TEST(Catalogo, IdaYVueltaExacta) {
  const IndiceArchivista i = indice_de_prueba();
  const std::string texto = indice_a_json(i);
  // rfind with start position 0 can match only at the beginning, so this checks the prefix and
  // with it the order of the top-level keys.
  EXPECT_EQ(texto.rfind(R"({"schema":"quillmere.qmvdb.v1","raiz":"/fotos/ra\\íz","actualizado_seg":1700000123,"registros":[{"uid":)", 0), 0u) << texto;
  EXPECT_NE(texto.find(R"("ruta":"/fotos/a \"b\"\\c\t\u0001/ñ.jpg")"), std::string::npos) << texto;
  EXPECT_NE(texto.find(R"("iso":null,"color_familia":"Azul","luma_media":0.45,)"), std::string::npos) << texto;
  EXPECT_EQ(texto.find_first_of("\n "), texto.find(' '));  // blanks only inside strings
  auto leido = indice_desde_json(texto);
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(*leido, i);
  // Compares the bits, so a luma that came back merely close to the original would fail.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(leido->registros[1].luma_media), std::bit_cast<std::uint32_t>(0.1f + 0.2f));
  // A trailing line break reads; the array form of a record reads like its object form.
  EXPECT_TRUE(indice_desde_json(texto + "\n").ok());
  const Valor v = Valor::parse(texto);
  Valor como_arreglo = v;
  Valor campos = Valor::array();
  // The array form carries no keys, so position alone decides which field a value belongs to. This
  // list is that order, from uid at 0 to estrellas at 24.
  const char* orden[] = {"uid", "ruta", "nombre", "stem_normalizado", "formato", "es_raw", "tiene_qmv", "tamano_bytes",
                         "mtime_seg", "fecha", "anio_mes", "camara", "lente", "iso", "color_familia", "luma_media",
                         "tiene_piel", "dhash", "foco_score", "es_mejor_rafaga", "estado", "cliente", "pedido", "tema",
                         "estrellas"};
  for (const char* k : orden) campos.push_back(v["registros"][1][k]);
  como_arreglo["registros"][1] = campos;
  auto por_arreglo = indice_desde_json(como_arreglo.dump());
  ASSERT_TRUE(por_arreglo.ok()) << por_arreglo.error();
  EXPECT_EQ(por_arreglo->registros[1], i.registros[1]);
  // Optional fields absent: none, 0 and false; a whole-number luma reads as 1.0.
  Valor sin = v;
  // Record 1 held 6400, 99 and true in these fields, so the defaults checked below can only come
  // from their absence.
  sin["registros"][1].erase("iso");
  sin["registros"][1].erase("foco_score");
  sin["registros"][1].erase("es_mejor_rafaga");
  sin["registros"][1]["luma_media"] = 1;
  // An unknown key is skipped whole, nested values included.
  sin["registros"][1]["otra_clave"] = Valor::parse(R"({"x":[1,{"y":null}]})");
  auto opcionales = indice_desde_json(sin.dump());
  ASSERT_TRUE(opcionales.ok()) << opcionales.error();
  EXPECT_EQ(opcionales->registros[1].iso, std::nullopt);
  EXPECT_EQ(opcionales->registros[1].foco_score, 0);
  EXPECT_FALSE(opcionales->registros[1].es_mejor_rafaga);
  EXPECT_EQ(opcionales->registros[1].luma_media, 1.0f);
}

TEST(Catalogo, EntradasMalformadasNombranCampoYPosicion) {
  const Valor v = Valor::parse(indice_a_json(indice_de_prueba()));
  const std::string registro_texto = v["registros"][0].dump();
  auto con_registro = [&](const std::string& r) {
    return std::string(R"({"schema":"x","raiz":"/r","actualizado_seg":1,"registros":[)") + "\n" + r + "]}";
  };
  auto arreglo_de = [&](std::size_t n) {
    Valor a = Valor::array();
    for (auto it = v["registros"][0].begin(); it != v["registros"][0].end() && a.size() < n; ++it) a.push_back(*it);
    while (a.size() < n) a.push_back(0);
    return a.dump();
  };
  // Splices the value in as raw text after dropping the closing brace, so input such as 1e39 or
  // 300 open brackets reaches the reader exactly as written. The old key is erased first;
  // otherwise the duplicate would be the error reported.
  auto cambiar = [&](const char* clave, const std::string& valor) {
    Valor r = v["registros"][0];
    r.erase(clave);
    std::string t = r.dump();
    return t.substr(0, t.size() - 1) + ",\"" + clave + "\":" + valor + "}";
  };
  struct Caso {
    std::string texto;
    std::string contiene;  // the field or the length the message must name
    bool posicion = true;
  };
  Valor sin_uid_nombre = v["registros"][0];
  sin_uid_nombre.erase("nombre");
  sin_uid_nombre.erase("uid");
  const std::string repetido = registro_texto.substr(0, registro_texto.size() - 1) + ",\"ruta\":\"/otra\"}";
  // Several rows pin which fault is named. With both uid and nombre missing, uid comes first. With
  // 18 array values, positions 18 and 19 (foco_score, es_mejor_rafaga) may be absent, so the first
  // one missed is 20, estado; with 24 values it is estrellas, at 24. The value 1e39 is valid JSON
  // but exceeds the largest float, about 3.4e38.
  const Caso casos[] = {
      {con_registro(sin_uid_nombre.dump()), "`uid`"},
      {con_registro(repetido), "`ruta`"},
      {con_registro(arreglo_de(24)), "24"},
      {con_registro(arreglo_de(18)), "20"},
      {con_registro(arreglo_de(26)), "trailing"},
      {con_registro(cambiar("estrellas", "300")), "300"},
      {con_registro(cambiar("luma_media", "null")), "null"},
      {con_registro(cambiar("luma_media", "1e39")), "1e+39"},
      {con_registro(cambiar("dhash", "-1")), "-1"},
      {con_registro(cambiar("tamano_bytes", "1.5")), "1.5"},
      {con_registro(registro_texto) + " x", ""},
      {"", ""},
      {con_registro(cambiar("otra", std::string(300, '[') + std::string(300, ']'))), "256", false},
      {R"({"schema":"x","raiz":"/r","actualizado_seg":1,"registros":{}})", ""},
      {"5", "IndiceArchivista"},
  };
  for (const Caso& c : casos) {
    auto r = indice_desde_json(c.texto);
    ASSERT_FALSE(r.ok()) << c.texto;
    EXPECT_NE(r.error().find(c.contiene), std::string::npos) << r.error();
    if (c.posicion) {
      EXPECT_NE(r.error().find("line"), std::string::npos) << r.error();
    }
  }
  // The record's fault is reported on the line where the record starts.
  EXPECT_NE(indice_desde_json(con_registro(arreglo_de(24))).error().find("at line 2"), std::string::npos);
}

TEST(Catalogo, EscrituraFallidaConservaElArchivoAnterior) {
  prueba::CarpetaTemporal d;
  IndiceArchivista i = indice_de_prueba();
  ASSERT_TRUE(escribir_catalogo(d.ruta(), i).ok());
  const std::string antes = prueba::leer_archivo_entero(ruta_catalogo(d.ruta()));
  fijar_fallo_escritura([](const std::filesystem::path&) { return std::string("disco lleno"); });
  // Makes the new content differ from the stored one, so a write that went through would show in
  // the comparison below.
  i.registros.clear();
  auto e = escribir_catalogo(d.ruta(), i);
  // Cleared before the assertions: a failing ASSERT leaves the test at once and would keep the
  // hook installed for later tests.
  fijar_fallo_escritura(nullptr);
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.error().find("disco lleno"), std::string::npos);
  EXPECT_EQ(prueba::leer_archivo_entero(ruta_catalogo(d.ruta())), antes);
  EXPECT_EQ(leer_catalogo(d.ruta() / "falta", "sin catálogo").error(), "sin catálogo");
}

}  // namespace
}  // namespace quill::archivista
