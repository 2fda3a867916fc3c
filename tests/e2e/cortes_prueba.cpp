// Crash campaign: the real program writes sidecars (one by one and as a batch, then its
// undo), a style and a large edit history while it is killed with SIGKILL at a random moment;
// the next start must find every file whole (its old bytes or its new ones), nothing to undo
// that it cannot undo, and no temporary file left behind.
//
// Bounded in rounds and time; seeded so a failure can be replayed:
//   QUILLMERE_CORTES_SEMILLA=N QUILLMERE_CORTES_RONDAS=R ctest -R Cortes
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "comun/archivo.hpp"
#include "comun/json.hpp"
#include "recetas/receta.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/programa_real.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quill;
using Json = nlohmann::json;

namespace {

constexpr int kFotosLote = 200;
constexpr int kSueltas = 10;
constexpr int kRondasPorDefecto = 8;
constexpr auto kTiempoMaximo = 80s;  // no new round starts after this
constexpr const char* kHistorialViejo = "/f/viejo.nef";
constexpr const char* kHistorialGrande = "/f/grande.nef";

std::string nombre_foto(const char* prefijo, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%03d.jpg", prefijo, i);
  return b;
}

Json receta(float sombras) {
  recetas::RecetaRevelado r;
  r.sombras = sombras;
  return Json::parse(serializar_compacto(recetas::receta_a_valor(r)));
}

std::string texto_receta(float sombras) {
  recetas::RecetaRevelado r;
  r.sombras = sombras;
  return *recetas::receta_a_json_legible(r);
}

unsigned long ajuste(const char* nombre, unsigned long defecto) {
  const char* v = std::getenv(nombre);
  return v && *v ? std::strtoul(v, nullptr, 10) : defecto;
}

// The files the campaign watches, by path, with their bytes (absent files are not listed).
using Foto = std::map<std::string, std::string>;

class Campana {
 public:
  Campana() : fotos_(raiz_ / "fotos"), lad_(raiz_ / "lad") {
    fs::create_directories(fotos_);
    for (int i = 0; i < kFotosLote; ++i) {
      prueba::escribir_archivo(fotos_ / nombre_foto("f", i), "foto");
      // Half the batch's photos have a sidecar before it; the batch creates the others.
      if (i % 2 == 0) prueba::escribir_archivo(fotos_ / (nombre_foto("f", i) + ".qmv"), texto_receta(0.1f));
    }
    for (int i = 0; i < kSueltas; ++i) {
      prueba::escribir_archivo(fotos_ / nombre_foto("s", i), "foto");
      prueba::escribir_archivo(fotos_ / (nombre_foto("s", i) + ".qmv"), texto_receta(0.2f));
    }
    prueba::escribir_archivo(fotos_ / "barrido.jpg", "foto");
  }

  std::map<std::string, std::string> entorno() const {
    return {{"LOCALAPPDATA", lad_.string()}, {"QUILLMERE_MODO_NAVEGADOR", "1"}, {"QUILLMERE_PRUEBA_CAJA", "no"}};
  }

  fs::path estilos() const { return lad_ / "Quillmere" / "Quillmere_Estilos"; }
  fs::path quillmere() const { return lad_ / "Quillmere"; }
  fs::path historial() const { return quillmere() / "historial_ediciones.qmvh"; }

  // Every watched file; the history is compared by what it holds, not by its bytes.
  Foto foto() const {
    Foto f;
    for (const fs::path& d : {fotos_, estilos()})
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().extension() == ".qmv" || e.path().extension() == ".qmvstyle")
          f[e.path().string()] = prueba::leer_archivo_entero(e.path());
    return f;
  }

  void restaurar(const Foto& f) const {
    for (const fs::path& d : {fotos_, estilos()})
      for (const auto& e : fs::directory_iterator(d))
        if ((e.path().extension() == ".qmv" || e.path().extension() == ".qmvstyle") && !f.count(e.path().string()))
          fs::remove(e.path());
    for (const auto& [ruta, bytes] : f) prueba::escribir_archivo(ruta, bytes);
  }

  // Names in the three written folders that are neither photos nor watched files.
  std::vector<std::string> extranos() const {
    std::vector<std::string> r;
    for (const fs::path& d : {fotos_, estilos(), quillmere()})
      for (const auto& e : fs::directory_iterator(d)) {
        const std::string n = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (ext == ".jpg" || ext == ".qmv" || ext == ".qmvstyle" || e.is_directory() || n == "puerto_ui" ||
            n == "historial_ediciones.qmvh")
          continue;
        r.push_back(e.path().string());
      }
    return r;
  }

  std::vector<std::string> rutas_lote() const {
    std::vector<std::string> r;
    for (int i = 0; i < kFotosLote; ++i) r.push_back((fotos_ / nombre_foto("f", i)).string());
    return r;
  }
  std::string suelta(int i) const { return (fotos_ / nombre_foto("s", i)).string(); }
  std::string barrido() const { return (fotos_ / "barrido.jpg").string(); }

 private:
  prueba::CarpetaTemporal raiz_{"quill-cortes"};
  fs::path fotos_, lad_;
};

std::optional<Json> comando(std::uint16_t puerto, const Json& peticion) {
  auto r = prueba::pedir("127.0.0.1", puerto, prueba::post_api(puerto, peticion.dump()));
  if (!r || r->estado != 200) return std::nullopt;
  return Json::parse(r->cuerpo, nullptr, false);
}

Json estado_grande() {
  Json a = Json::array();
  for (int i = 0; i < 300'000; ++i) a.push_back(i * 0.5);
  return Json{{"curva", a}};
}

// One round's work: a batch and, once it is done, its undo; loose sidecars and a style; a
// large history save. Each part on its own connection, as the page would send them.
void trabajo(std::uint16_t puerto, const Campana& c, const Json& grande) {
  std::thread lote([&] {
    if (comando(puerto, {{"cmd", "aplicar_revelado_rutas"}, {"rutas", c.rutas_lote()}, {"receta", receta(0.7f)}}))
      comando(puerto, {{"cmd", "deshacer_lote"}});
  });
  std::thread sueltos([&] {
    for (int i = 0; i < kSueltas; ++i)
      if (!comando(puerto, {{"cmd", "guardar_sidecar"}, {"ruta", c.suelta(i)}, {"receta", receta(0.9f)}})) return;
    comando(puerto, {{"cmd", "guardar_estilo"}, {"nombre", "Mate"}, {"receta", receta(0.6f)}});
  });
  std::thread historia([&] {
    comando(puerto, {{"cmd", "historial_guardar"}, {"ruta", kHistorialGrande}, {"estado", grande}});
  });
  lote.join();
  sueltos.join();
  historia.join();
}

}  // namespace

TEST(Cortes, MatarAMitadDeEscrituraNoPierdeNiRompeNada) {
  if (!prueba::hay_en_path("xvfb-run")) GTEST_SKIP() << "xvfb-run no está instalado (paquete xvfb)";
  const unsigned long semilla = ajuste("QUILLMERE_CORTES_SEMILLA", std::random_device{}());
  const unsigned long rondas = ajuste("QUILLMERE_CORTES_RONDAS", kRondasPorDefecto);
  std::cout << "semilla " << semilla << ", rondas " << rondas << std::endl;
  SCOPED_TRACE("QUILLMERE_CORTES_SEMILLA=" + std::to_string(semilla));
  std::mt19937_64 azar(semilla);
  const auto inicio = std::chrono::steady_clock::now();

  Campana c;
  const Json grande = estado_grande();
  Foto inicial, aplicado;
  std::chrono::milliseconds duracion{};
  {
    // The state before every round: an older style and history, then what a round leaves
    // when nothing interrupts it (the batch's sidecars are looked at before its undo).
    prueba::Programa p(c.entorno());
    const std::uint16_t puerto = p.esperar_puerto();
    ASSERT_NE(puerto, 0) << p.salida();
    ASSERT_EQ((*comando(puerto, {{"cmd", "guardar_estilo"}, {"nombre", "Mate"}, {"receta", receta(0.3f)}}))["ok"], true);
    ASSERT_EQ((*comando(puerto, {{"cmd", "historial_guardar"}, {"ruta", kHistorialViejo}, {"estado", {{"a", 1}}}}))["ok"],
              true);
    ASSERT_EQ((*comando(puerto, {{"cmd", "historial_guardar"}, {"ruta", kHistorialGrande}, {"estado", {{"b", 2}}}}))["ok"],
              true);
    inicial = c.foto();
    ASSERT_EQ((*comando(puerto, {{"cmd", "aplicar_revelado_rutas"}, {"rutas", c.rutas_lote()}, {"receta", receta(0.7f)}}))
                  ["aplicados"],
              kFotosLote);
    aplicado = c.foto();
    ASSERT_EQ((*comando(puerto, {{"cmd", "deshacer_lote"}}))["ok"], true);
    EXPECT_EQ(c.foto(), inicial) << "el lote deshecho deja cada archivo como estaba";
    const auto t0 = std::chrono::steady_clock::now();
    trabajo(puerto, c, grande);
    duracion = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // The loose sidecars and the style (the batch's sidecars are back as they were).
    for (const auto& [ruta, bytes] : c.foto())
      if (!inicial.count(ruta) || inicial.at(ruta) != bytes) aplicado[ruta] = bytes;
    c.restaurar(inicial);
  }
  // Allowed contents per file: its bytes before the round, or after.
  std::map<std::string, std::set<std::string>> permitido;
  for (const auto& [ruta, bytes] : inicial) permitido[ruta].insert(bytes);
  for (const auto& [ruta, bytes] : aplicado) permitido[ruta].insert(bytes);
  for (auto& [ruta, v] : permitido)
    if (!inicial.count(ruta)) v.insert("(ninguno)");

  unsigned long hechas = 0, con_temporales = 0, lotes_a_medias = 0;
  for (; hechas < rondas && std::chrono::steady_clock::now() - inicio < kTiempoMaximo; ++hechas) {
    SCOPED_TRACE("ronda " + std::to_string(hechas));
    {
      prueba::Programa p(c.entorno());
      const std::uint16_t puerto = p.esperar_puerto();
      ASSERT_NE(puerto, 0) << p.salida();
      const auto espera = std::chrono::milliseconds(
          std::uniform_int_distribution<long>(0, std::max<long>(1, duracion.count()))(azar));
      std::thread obra([&] { trabajo(puerto, c, grande); });
      std::this_thread::sleep_for(espera);  // the random moment of the crash
      ASSERT_TRUE(p.matar_programa());
      obra.join();
      ASSERT_TRUE(p.esperar_fin(30s));
    }
    // What the kill left: every file whole, nothing but the writer's temporaries beside them.
    const Foto tras = c.foto();
    for (const auto& [ruta, v] : permitido) {
      const auto it = tras.find(ruta);
      const std::string bytes = it == tras.end() ? "(ninguno)" : it->second;
      EXPECT_TRUE(v.count(bytes)) << ruta << " quedó con " << bytes.size() << " bytes que no son ni los de antes ni los nuevos";
    }
    for (const auto& [ruta, bytes] : tras) EXPECT_TRUE(permitido.count(ruta)) << "archivo inesperado " << ruta;
    std::size_t nuevos = 0, viejos = 0;  // batch sidecars the kill left rewritten and not yet
    for (const std::string& foto : c.rutas_lote()) {
      const std::string sidecar = foto + ".qmv";
      const auto it = tras.find(sidecar);
      const bool era = inicial.count(sidecar) ? it != tras.end() && it->second == inicial.at(sidecar) : it == tras.end();
      (era ? viejos : nuevos) += 1;
    }
    if (nuevos > 0 && viejos > 0) ++lotes_a_medias;
    const auto extranos = c.extranos();
    for (const std::string& e : extranos)
      EXPECT_TRUE(es_temporal_escritura(fs::path(e).filename().string())) << "archivo inesperado " << e;
    if (!extranos.empty()) ++con_temporales;

    // The next start: the history reads, there is no batch to undo, temporaries are gone.
    prueba::Programa p(c.entorno());
    const std::uint16_t puerto = p.esperar_puerto();
    ASSERT_NE(puerto, 0) << p.salida();
    const auto viejo = comando(puerto, {{"cmd", "historial_cargar"}, {"ruta", kHistorialViejo}});
    ASSERT_TRUE(viejo);
    EXPECT_EQ((*viejo)["estado"], (Json{{"a", 1}})) << "el historial se rompió";
    const auto g = comando(puerto, {{"cmd", "historial_cargar"}, {"ruta", kHistorialGrande}});
    ASSERT_TRUE(g);
    EXPECT_TRUE((*g)["estado"] == (Json{{"b", 2}}) || (*g)["estado"] == grande);
    const auto deshacer = comando(puerto, {{"cmd", "deshacer_lote"}});
    ASSERT_TRUE(deshacer);
    EXPECT_EQ((*deshacer)["msg"], "No hay ningún lote reciente para deshacer");
    EXPECT_EQ(c.foto(), tras) << "deshacer tras el arranque no cambia nada";
    ASSERT_EQ((*comando(puerto, {{"cmd", "guardar_sidecar"}, {"ruta", c.barrido()}, {"receta", receta(0.0f)}}))["ok"], true);
    EXPECT_EQ(c.extranos(), std::vector<std::string>{}) << "temporales sin barrer";
    fs::remove(c.barrido() + ".qmv");
    c.restaurar(inicial);
    if (HasFailure()) break;
  }
  std::cout << hechas << " rondas, " << lotes_a_medias << " con el lote o su deshacer a medias, " << con_temporales
            << " con temporales tras el corte, "
            << duracion.count() << " ms de trabajo por ronda" << std::endl;
  EXPECT_GE(hechas, 1u);
}
