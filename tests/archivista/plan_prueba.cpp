/*
 * Covers tagging of catalog records and planning of moves, using records built in memory, so no
 * photo has to exist. The tagging test writes a catalog to a temporary folder, changes it by photo
 * path and reads it back, including after a failed write. The planning tests hand an index
 * straight to planear_orden and compare destinations, reasons and counts, with hostile records
 * among the cases.
 */
#include "archivista/plan.hpp"

#include <gtest/gtest.h>

#include "archivista/etiquetar.hpp"
#include "archivista/fabrica_archivo.hpp"
#include "comun/archivo.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {
namespace {

using prueba::registro;

TEST(Etiquetar, ValoresTopesYRutasExactas) {
  prueba::CarpetaTemporal d;
  IndiceArchivista i;
  // Differs from the folder passed to the call on purpose: the returned summary carries the
  // caller's root, while the stored catalog keeps this text and its time of 77.
  i.raiz = "otra forma de la raíz";
  i.actualizado_seg = 77;
  i.registros = {registro("/r/a.jpg", "a.jpg"), registro("/r/b.jpg", "b.jpg")};
  i.registros[0].cliente = "Viejo";
  ASSERT_TRUE(escribir_catalogo(d.ruta(), i).ok());
  const std::string raiz = d.ruta().native();
  auto estrellas = [&](std::uint64_t n) {
    Etiquetas e;
    e.estrellas = n;
    return archivista_actualizar(raiz, {"/r/a.jpg"}, e)->registros[0].estrellas;
  };
  EXPECT_EQ(estrellas(3), 3);
  // Anything above 5 is stored as 5, so 9 and 300 end the same.
  EXPECT_EQ(estrellas(9), 5);
  EXPECT_EQ(estrellas(300), 5);
  Etiquetas vacio;
  // An empty text that is given clears the field; a field left unset keeps its value, as the stars
  // show below.
  vacio.cliente = "";
  // The first path differs in letter case and matches no record. That is not an error, and the
  // exact path beside it is still applied.
  auto r = archivista_actualizar(raiz, {"/R/A.JPG", "/r/a.jpg"}, vacio);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->registros[0].cliente, "");
  EXPECT_EQ(r->registros[0].estrellas, 5);  // not given: kept
  EXPECT_EQ(r->raiz, raiz);
  EXPECT_EQ(r->tiempo_ms, 0.5f);
  Etiquetas tema;
  tema.tema = "Boda";
  // Paths are matched as plain text. Comparing them as fs::path would treat /r//b.jpg as /r/b.jpg
  // and set the theme.
  EXPECT_EQ(archivista_actualizar(raiz, {"/R/B.JPG", "/r//b.jpg"}, tema)->registros[1].tema, "");
  auto leido = leer_catalogo(d.ruta(), "");
  EXPECT_EQ(leido->actualizado_seg, 77u);
  EXPECT_EQ(leido->raiz, i.raiz);
  // Failures: no catalog, an empty root, a failed write (reported, file unchanged).
  EXPECT_EQ(archivista_actualizar("", {}, tema).error(), "Primero indexá una carpeta en ra Zorezovuze");
  EXPECT_EQ(archivista_actualizar((d.ruta() / "x").native(), {}, tema).error(),
            "Primero indexá una carpeta en ra Zorezovuze");
  const std::string antes = prueba::leer_archivo_entero(ruta_catalogo(d.ruta()));
  fijar_fallo_escritura([](const fs::path&) { return std::string("disco lleno"); });
  auto fallo = archivista_actualizar(raiz, {"/r/a.jpg"}, tema);
  // Cleared before the ASSERT, which could leave the test with the hook still in place.
  fijar_fallo_escritura(nullptr);
  ASSERT_FALSE(fallo.ok());
  EXPECT_EQ(fallo.error(), "No se pudo guardar el catálogo: disco lleno");
  EXPECT_EQ(prueba::leer_archivo_entero(ruta_catalogo(d.ruta())), antes);
}

// Takes the record by value, so each case changes its own copy and the shared base stays as it
// was.
RegistroArchivo con(RegistroArchivo r, const std::function<void(RegistroArchivo&)>& f) {
  f(r);
  return r;
}

TEST(Plan, EstrategiasYCasos) {
  const RegistroArchivo base = registro("/r/x/IMG_0001.jpg", "IMG_0001.jpg");
  struct Caso {
    RegistroArchivo r;
    const char* estrategia;
    const char* destino;  // "" when no move
  };
  // Both RAW and delivered: the RAW category wins, which gives 01_Negativos_RAW and not
  // 03_Entrega_Cliente.
  auto crudo = con(base, [](auto& r) { r.es_raw = true; r.estado = "Entregado"; r.cliente = "Ana Pérez"; });
  auto sin_fecha = con(base, [](auto& r) { r.fecha = "FS-1"; r.anio_mes = "Sin-Fecha"; });
  // Strategy names match exactly, so "Cronologica" and "otra" fall back to the estudio_pedidos
  // layout. The theme goes before the client unless it is blank: "!!!" is not blank but cleans to
  // nothing, leaving "2024-05-17_", while two spaces let Ana through. A date written with hyphens
  // gives no day, so the month 2024-05 takes that place.
  const Caso casos[] = {
      {base, "estudio_pedidos", "/r/2024/2024-05-17/02_Editados_Maestros/IMG_0001.jpg"},
      {base, "otra", "/r/2024/2024-05-17/02_Editados_Maestros/IMG_0001.jpg"},
      {base, "Cronologica", "/r/2024/2024-05-17/02_Editados_Maestros/IMG_0001.jpg"},
      {base, "cronologica", "/r/2024/2024-05/2024-05-17/IMG_0001.jpg"},
      {base, "estado_tipo", "/r/02_Editados_Maestros/2024-05/IMG_0001.jpg"},
      {crudo, "estado_tipo", "/r/01_Negativos_RAW/Ana_Pérez/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.estado = "Entregado"; }), "estado_tipo", "/r/03_Entrega_Cliente/2024-05/IMG_0001.jpg"},
      {sin_fecha, "estudio_pedidos", "/r/Sin_Fecha/Sin-Fecha/02_Editados_Maestros/IMG_0001.jpg"},
      {sin_fecha, "cronologica", "/r/Sin_Fecha/Sin-Fecha/Sin-Fecha/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.fecha = "2024-05-17 10:22:01"; }), "cronologica", "/r/2024/2024-05/2024-05/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.tema = "!!!"; r.cliente = "Ana"; }), "", "/r/2024/2024-05-17_/02_Editados_Maestros/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.tema = "  "; r.cliente = "Ana"; }), "", "/r/2024/2024-05-17_Ana/02_Editados_Maestros/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.cliente = "   "; r.estado = "Entregado"; }), "estado_tipo", "/r/03_Entrega_Cliente/2024-05/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.ruta = "/r/2024/2024-05-17/02_Editados_Maestros/IMG_0001.jpg"; }), "", ""},
      // Hostile rows: nothing leaves the root.
      {con(base, [](auto& r) { r.fecha = "..//:..x"; r.anio_mes = "..//-.."; }), "cronologica", "/r/Sin_Fecha/Sin-Fecha/Sin-Fecha/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.fecha = "/a:/b/cccc"; r.anio_mes = "/a:/b/c"; }), "", "/r/Sin_Fecha/Sin-Fecha/02_Editados_Maestros/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.nombre = "../x.jpg"; }), "cronologica", "/r/2024/2024-05/2024-05-17/IMG_0001.jpg"},
      {con(base, [](auto& r) { r.nombre = ".."; r.ruta = "/r/x/.."; }), "", ""},
      {con(base, [](auto& r) { r.ruta = "/otra/IMG_0001.jpg"; }), "", ""},
      {con(base, [](auto& r) { r.ruta = "/r/../etc/IMG_0001.jpg"; }), "", ""},
      {con(base, [](auto& r) { r.cliente = "../../x"; r.estado = "Entregado"; }), "estado_tipo", "/r/03_Entrega_Cliente/x/IMG_0001.jpg"},
  };
  for (const Caso& c : casos) {
    IndiceArchivista i;
    i.registros = {c.r};
    const PlanOrden p = planear_orden(i, "/r", c.estrategia);
    // The plan keeps the strategy text as given, even when the layout fell back to the default.
    EXPECT_EQ(p.estrategia, c.estrategia);
    // No move is planned for a photo already in place, for the name "..", or for an origin outside
    // the root, whether plainly or through "..".
    if (*c.destino == '\0') {
      EXPECT_TRUE(p.movimientos.empty()) << c.r.ruta << " -> " << (p.movimientos.empty() ? "" : p.movimientos[0].destino);
      continue;
    }
    ASSERT_EQ(p.movimientos.size(), 1u) << c.destino;
    EXPECT_EQ(p.movimientos[0].destino, c.destino);
    EXPECT_EQ(p.movimientos[0].origen, c.r.ruta);
    // Holds for the hostile rows too: bad dates become Sin_Fecha folders, and "../x.jpg" is
    // replaced by the file name taken from the path.
    EXPECT_TRUE(dentro_de_raiz(p.movimientos[0].destino, "/r"));
  }
  IndiceArchivista i;
  i.registros = {crudo};
  EXPECT_EQ(planear_orden(i, "/r", "").movimientos[0].motivo, "01_Negativos_RAW · Azul");
}

TEST(Plan, CuentasYVistaPrevia) {
  IndiceArchivista i;
  for (int k = 0; k < 25; ++k) {
    auto r = registro("/r/f" + std::to_string(k) + ".jpg", "f" + std::to_string(k) + ".jpg");
    r.stem_normalizado = "f" + std::to_string(k);
    // Three records share hash 42, which makes two duplicates beyond the first. The other 22 share
    // 0 and are not counted, since 0 is no usable hash.
    r.dhash = k < 3 ? 42 : 0;
    i.registros.push_back(r);
  }
  i.registros[5].es_raw = true;
  i.registros[6].stem_normalizado = "f5";
  PlanOrden p = planear_orden(i, "/r", "estudio_pedidos");
  EXPECT_EQ(p.total_archivos, 25u);
  EXPECT_EQ(p.movimientos_necesarios, 25u);
  // The preview stops at 18 entries, while the count above still covers all 25 moves.
  EXPECT_EQ(p.vista_previa.size(), 18u);
  EXPECT_EQ(p.duplicados_detectados, 2u);
  EXPECT_EQ(p.editados_huerfanos, 23u);  // every non-RAW but f6, whose stem is the RAW's
  const Valor v = plan_orden_a_valor(p);
  // Pins the number of keys, so a field added to or dropped from the value shows up here.
  EXPECT_EQ(v.size(), 6u);
  EXPECT_EQ(v["vista_previa"].size(), 18u);
  EXPECT_EQ(v["vista_previa"][0]["motivo"], "02_Editados_Maestros · Azul");
  EXPECT_EQ(archivista_simular_orden("", "x").error(), "Primero indexá la carpeta en ra Zorezovuze");
  // An empty index still gives a plan, with a count of 0 and not a missing key.
  EXPECT_EQ(plan_orden_a_valor(planear_orden({}, "/r", "x"))["movimientos_necesarios"], 0);
}

}  // namespace
}  // namespace quill::archivista
