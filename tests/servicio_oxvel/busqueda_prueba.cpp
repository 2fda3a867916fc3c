#include "servicio_oxvel/busqueda.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>

#include "comun/texto.hpp"
#include "servicio_oxvel/cache_embeddings.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/oxvel_proceso.hpp"
#include "soporte/servidor_guionado.hpp"

namespace fs = std::filesystem;

namespace quill::oxvel {
namespace {

using prueba::CarpetaTemporal;
using prueba::Guion;
using prueba::ServidorGuionado;

AjustesOxvel en(std::uint16_t puerto) {
  AjustesOxvel a;
  a.puerto = puerto;
  return a;
}

// No Content-Length is given, so by the rules of HTTP the body runs until the connection closes.
std::string http(const std::string& estado, const std::string& cuerpo) {
  return "HTTP/1.1 " + estado + "\r\nContent-Type: application/json\r\n\r\n" + cuerpo;
}

// The fake service's vector of a text, computed the way it does (in doubles), then as floats.
std::vector<float> vector_falso(std::string_view texto) {
  std::vector<double> v(512, 0.0);
  bool alguna = false;
  std::string palabra;
  // Ends the current word: hashes its lower-case bytes, adds 1 to the slot given by the hash
  // modulo 512, and clears the word. Consecutive separators do nothing, because an empty word
  // returns at once.
  auto cerrar = [&] {
    if (palabra.empty()) return;
    std::uint64_t h = 0xCBF29CE484222325ull;
    // The byte is mixed in before the multiplication, and the order matters for the result. The
    // product wraps modulo 2^64, which is well defined for unsigned integers.
    for (unsigned char b : a_minusculas(palabra)) h = (h ^ b) * 0x100000001B3ull;
    v[h % 512] += 1.0;
    alguna = true;
    palabra.clear();
  };
  for (std::size_t i = 0; i < texto.size();) {
    const unsigned char b = static_cast<unsigned char>(texto[i]);
    // The lead byte gives the length of the UTF-8 sequence, and 0x7F >> n keeps its payload bits.
    // For ñ (C3 B1), n is 2, C3 & 1F is 3, and (3 << 6) | 31 gives F1. Continuation bytes are not
    // checked, so the text must be well-formed UTF-8.
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(texto[i + k]) & 0x3F);
    if (es_letra_o_digito_unicode(c)) {
      palabra.append(texto.substr(i, n));
    } else {
      cerrar();
    }
    i += n;
  }
  // A word that reaches the end of the text has no separator after it and is counted here.
  cerrar();
  // With no words the norm would be 0, so an empty vector is returned before the division.
  if (!alguna) return {};
  double suma = 0;
  for (double x : v) suma += x * x;
  const double norma = std::sqrt(suma);
  std::vector<float> r;
  // Narrowed to float only after dividing in double. Rounding earlier could change the last bit
  // and break the exact comparison.
  for (double x : v) r.push_back(static_cast<float>(x / norma));
  return r;
}

std::vector<std::string> entradas(const fs::path& d) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(d)) r.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to allow comparing with a
  // fixed list.
  std::sort(r.begin(), r.end());
  return r;
}

TEST(BusquedaSemantica, DescripcionVaciaNoLlamaAlServicio) {
  // The scripted reply would succeed, so only the request count below proves that the service was
  // not contacted.
  ServidorGuionado s({Guion{{http("200 OK", R"({"vector":[1]})")}}});
  // The last text mixes a tab, the ideographic space U+3000 and a newline, so blank has to be
  // judged by Unicode and not just by ASCII.
  for (const char* q : {"", "   ", "\t\xe3\x80\x80\n"})
    EXPECT_EQ(serializar_compacto(buscar_semantica(en(s.puerto()), q, "", {})),
              R"({"msg":"Ingresá una descripción para buscar","ok":false})");
  EXPECT_TRUE(s.pedidos().empty());
}

TEST(BusquedaSemantica, RespaldosLocalesSinTocarLaCache) {
  struct Caso {
    const char* nombre;
    std::string respuesta;  // empty: nobody listens
    std::string esperado;
  };
  const std::string f = R"({"fallback_local":true,"msg":")";
  // Keys come out sorted, which puts ocupada between msg and ok; only a 503 has it. A motivo that
  // is not a string, such as 7, gives way to RTX ocupada. A number beyond float range, such as
  // 1e39, spoils the whole vector, which is then treated like an empty one.
  const Caso casos[] = {
      {"apagado", "", f + R"(Servidor Oxvel apagado. Búsqueda resuelta localmente en esta PC.","ok":false})"},
      {"503 con motivo", http("503 Busy", R"({"motivo":"Render 4K"})"),
       f + R"(Servidor Oxvel ocupado (Render 4K). Búsqueda resuelta en esta PC.","ocupada":true,"ok":false})"},
      {"503 sin motivo", http("503 Busy", R"({"motivo":7})"),
       f + R"(Servidor Oxvel ocupado (RTX ocupada). Búsqueda resuelta en esta PC.","ocupada":true,"ok":false})"},
      {"401", http("401 Unauthorized", R"({"motivo":"clave"})"),
       f + R"(Servidor Oxvel respondió HTTP 401. Usando búsqueda local.","ok":false})"},
      {"500", http("500 Error", "roto"), f + R"(Servidor Oxvel respondió HTTP 500. Usando búsqueda local.","ok":false})"},
      {"200 vacío", http("200 OK", R"({"vector":[]})"), f + R"(Vector vacío desde Oxvel. Usando búsqueda local.","ok":false})"},
      {"200 sin vector", http("200 OK", R"({"v":[1]})"), f + R"(Vector vacío desde Oxvel. Usando búsqueda local.","ok":false})"},
      {"200 fuera de rango", http("200 OK", R"({"vector":[0.5,1e39]})"),
       f + R"(Vector vacío desde Oxvel. Usando búsqueda local.","ok":false})"},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal d{"quill-busqueda"};
    const std::string previa = R"({"/r/a.jpg":[1,0]})";
    prueba::escribir_archivo(ruta_cache(*d), previa);
    std::uint16_t puerto = 0;
    std::optional<ServidorGuionado> s;
    if (c.respuesta.empty()) {
      // The temporary server is destroyed at the end of this statement, leaving a port number on
      // which nobody listens any more.
      puerto = ServidorGuionado({Guion{}}).puerto();
    } else {
      s.emplace(std::vector<Guion>{Guion{{c.respuesta}}});
      puerto = s->puerto();
    }
    const Valor r = buscar_semantica(en(puerto), " playa ", d.operator*().string(), {{"/r/a.jpg", ""}, {"/r/b.jpg", ""}});
    EXPECT_EQ(serializar_compacto(r), c.esperado) << c.nombre;
    if (s) {
      // Neither candidate is sent once the description has failed, although b.jpg has no vector in
      // the cache.
      EXPECT_EQ(s->pedidos().size(), 1u) << c.nombre;  // the description only
    }
    // The cache must keep its exact bytes: a rewrite would turn [1,0] into [1.0,0.0].
    EXPECT_EQ(prueba::leer_archivo_entero(ruta_cache(*d)), previa) << c.nombre;
    EXPECT_EQ(entradas(*d), std::vector<std::string>{".qmv_oxvel_idx.json"}) << c.nombre;
  }
}

TEST(BusquedaSemantica, DiezNuevosPorBusquedaContraElServicioFalso) {
  prueba::OxvelFalso oxvel;
  ASSERT_TRUE(oxvel.listo());
  CarpetaTemporal d{"quill-busqueda"};
  std::vector<Candidato> cand;
  // The extensions rotate with i % 4, so the 25 files cover both the image route and the route by
  // text.
  const char* extensiones[] = {".jpg", ".JPG", ".NEF", ""};
  for (int i = 0; i < 25; ++i) {
    const fs::path p = *d / ("DSC_" + std::to_string(1000 + i) + extensiones[i % 4]);
    prueba::escribir_archivo(p, "x");
    cand.push_back({p.string(), "retrato playa"});
  }
  const AjustesOxvel a = en(oxvel.puerto());
  // Each search indexes at most 10 new candidates, so 25 need three rounds. Results cover what is
  // cached so far: 10, then 20, then 25.
  const unsigned nuevos[] = {10, 10, 5};
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    const Valor r = buscar_semantica(a, "retrato en la playa", d.operator*().string(), cand);
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["nuevos_indexados"], nuevos[vuelta]);
    EXPECT_EQ(r["resultados"].size(), std::min(25u, 10u * (vuelta + 1)));
  }
  const auto cache = cargar_cache(*d).cache;
  ASSERT_EQ(cache.size(), 25u);
  for (int i = 0; i < 25; ++i) {
    const std::string nombre = "DSC_" + std::to_string(1000 + i) + extensiones[i % 4];
    const bool imagen = i % 4 < 2;  // .jpg and .JPG go to /embed/image: the stem and the context
    const std::vector<float> esperado =
        vector_falso(imagen ? nombre.substr(0, 8) + " retrato playa" : "Fotografía RAW " + nombre + " retrato playa");
    const auto& v = cache.at(cand[i].ruta);
    ASSERT_EQ(v.size(), esperado.size()) << nombre;
    // Comparing bits also proves that the vectors survive being written to the JSON cache and read
    // back without loss.
    for (std::size_t k = 0; k < v.size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(v[k]), std::bit_cast<std::uint32_t>(esperado[k])) << nombre << " " << k;
  }
  EXPECT_EQ(*texto_para_embeber({"/x/DSC_0001.NEF", "retrato playa"}), "Fotografía RAW DSC_0001.NEF retrato playa");
}

TEST(BusquedaSemantica, UnFalloDelEnlaceDetieneElRelleno) {
  CarpetaTemporal d{"quill-busqueda"};
  Guion vector{{http("200 OK", R"({"vector":[1,0]})")}};
  Guion roto;
  roto.reiniciar = true;
  // The first reply serves the description, the second breaks on /a.jpg, and the third would have
  // worked for /b.jpg.
  ServidorGuionado s({vector, roto, vector});
  const Valor r = buscar_semantica(en(s.puerto()), "playa", d.operator*().string(), {{"/a.jpg", ""}, {"/b.jpg", ""}, {"/c.NEF", ""}});
  EXPECT_EQ(serializar_compacto(r), R"({"nuevos_indexados":0,"ok":true,"resultados":[]})");
  // Only the description and /a.jpg were sent: a broken connection ends the filling instead of
  // being tried again for each candidate. With nothing new indexed, no cache file is created.
  EXPECT_EQ(s.pedidos().size(), 2u);
  EXPECT_FALSE(fs::exists(ruta_cache(*d)));
}

TEST(BusquedaSemantica, FallosDeUnCandidatoSeSaltanYRaizVaciaNoEscribe) {
  CarpetaTemporal d{"quill-busqueda"};
  const fs::path antes = fs::current_path();
  // An empty root could turn into a path relative to the current directory. Moving into the
  // temporary folder makes such a file visible to the check at the end.
  fs::current_path(*d);
  // In order: the description, then /a.jpg with status 422, /b.jpg with a number beyond float
  // range, and /c.jpg with a good vector. The two failures concern one candidate each, so the
  // filling goes on.
  ServidorGuionado s({Guion{{http("200 OK", R"({"vector":[1,0]})")}}, Guion{{http("422 X", "{}")}},
                      Guion{{http("200 OK", R"({"vector":[1e39]})")}}, Guion{{http("200 OK", R"({"vector":[0,1]})")}}});
  const Valor r = buscar_semantica(en(s.puerto()), "playa", "", {{"/a.jpg", ""}, {"/b.jpg", ""}, {"/c.jpg", ""}});
  fs::current_path(antes);
  // The score of /c.jpg is the product of [1,0] and [0,1], which is 0. It is still listed, so a
  // zero score does not remove a result.
  EXPECT_EQ(serializar_compacto(r), R"({"nuevos_indexados":1,"ok":true,"resultados":[{"ruta":"/c.jpg","score":0.0}]})");
  EXPECT_EQ(s.pedidos().size(), 4u);
  EXPECT_TRUE(entradas(*d).empty());
}

}  // namespace
}  // namespace quill::oxvel

namespace quill::oxvel {
namespace {

TEST(BusquedaSemantica, ClaveEquivocadaYBanderaDelServicioFalso) {
  CarpetaTemporal d{"quill-busqueda"};
  // The service is started with its key and with the folder in which it looks for the busy flag.
  prueba::OxvelFalso oxvel({"--clave", "buena", "--bandera", d.operator*().string()});
  ASSERT_TRUE(oxvel.listo());
  AjustesOxvel a = en(oxvel.puerto());
  a.clave = "mala";
  EXPECT_EQ(buscar_semantica(a, "playa", "", {})["msg"], "Servidor Oxvel respondió HTTP 401. Usando búsqueda local.");
  a.clave = "buena";
  EXPECT_EQ(buscar_semantica(a, "playa", "", {})["ok"], true);
  // Creating the file while the service runs is enough to make it answer busy, so the successful
  // search has to come before this line.
  prueba::escribir_archivo(*d / ".oxvel_ocupada", "ocupada\n");
  const Valor r = buscar_semantica(a, "playa", "", {});
  EXPECT_EQ(r["msg"], "Servidor Oxvel ocupado (Modo ocupado manual). Búsqueda resuelta en esta PC.");
  EXPECT_EQ(r["ocupada"], true);
}

}  // namespace
}  // namespace quill::oxvel
