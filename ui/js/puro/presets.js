/* The built-in presets and the arithmetic of the presets panel: the name filter, the amount
 * blend between a base and a target state, and a pasted develop that keeps the photo's own
 * orientation. Pure: no DOM; loads in Node too. */

const PRESETS_CATALOGO = Object.freeze([
  { id: "bn_brunvald", cat: "bn", nombre: "BW01 · LAB Puro (Brunvald)", patch: { bnActivo: true, monoCapaActiva: false, qmLabMix: 0.90, qmGrado00: 0.25, qmGrado5: 0.22, bnContraste: 0.14, bnVirado: "neutro", bnViradoInt: 0 } },
  { id: "bn_tescari", cat: "bn", nombre: "BW02 · Tescari Retrato", patch: { bnActivo: true, monoCapaActiva: false, qmLabMix: 0.72, bnNaranja: 0.48, qmGrado00: 0.35, qmGrado5: 0.18, bnContraste: 0.10, bnVirado: "platino", bnViradoInt: 0.25 } },
  { id: "bn_split", cat: "bn", nombre: "BW03 · Split-Grade Baritado", patch: { bnActivo: true, monoCapaActiva: false, qmLabMix: 0.60, qmGrado00: 0.48, qmGrado5: 0.45, qmEstructura: 0.38, bnVirado: "selenio", bnViradoInt: 0.38 } },
  { id: "bn_orvath", cat: "bn", nombre: "BW04 · Orvath Zonas", patch: { bnActivo: true, monoCapaActiva: false, qmLabMix: 0.55, bnRojo: 0.62, bnAzul: 0.04, qmGrado00: 0.40, qmGrado5: 0.52, bnContraste: 0.28, bnVirado: "neutro", bnViradoInt: 0 } },
  { id: "bn_kasteli", cat: "bn", nombre: "BW05 · Kasteli Tokio", patch: { bnActivo: true, monoCapaActiva: false, qmGrado5: 0.78, bnContraste: 0.55, grano: 0.42, bnVirado: "neutro", bnViradoInt: 0 } },
  { id: "bn_cinequill", cat: "bn", nombre: "BW06 · Cine Quill 1940", patch: { bnActivo: true, monoCapaActiva: false, qmGrado00: 0.30, qmGrado5: 0.62, vineteo: 0.38, halacion: 0.22, bnVirado: "selenio", bnViradoInt: 0.22 } },
  { id: "mono_azul", cat: "mono", nombre: "MC01 · Sombra Azul → Blanco", patch: { bnActivo: false, monoCapaActiva: true, monoCapaModo: 1, monoCapaBlend: 0, monoCapaH: 222, monoCapaS: 0.95, monoCapaL: 0.38, monoCapaHex2: "#ffffff", monoCapaInt: 0.88 } },
  { id: "mono_rojo", cat: "mono", nombre: "MC02 · Sombra Roja → Crema", patch: { bnActivo: false, monoCapaActiva: true, monoCapaModo: 1, monoCapaBlend: 0, monoCapaH: 355, monoCapaS: 0.92, monoCapaL: 0.36, monoCapaHex2: "#f6ead4", monoCapaInt: 0.85 } },
  { id: "mono_opuesto", cat: "mono", nombre: "MC03 · Duotono Opuesto 180°", patch: { bnActivo: false, monoCapaActiva: true, monoCapaModo: 2, monoCapaBlend: 0, monoCapaH: 215, monoCapaS: 0.88, monoCapaL: 0.40, monoCapaInt: 0.78 } },
  { id: "mono_sabattier", cat: "mono", nombre: "MC04 · Solarización Sabattier", patch: { bnActivo: false, monoCapaActiva: true, monoCapaModo: 3, monoCapaBlend: 0, monoCapaH: 38, monoCapaS: 0.92, monoCapaL: 0.48, monoCapaHex2: "#142038", monoCapaInt: 0.82 } },
  { id: "col_retrato", cat: "color", nombre: "CR01 · Retrato Piel Sedosa", patch: { bnActivo: false, monoCapaActiva: false, satOklch: 1.06, vibrance: 0.14, pielLuma: 0.05, pielProt: 0.85, contraste: 0.08, claridad: -0.06 } },
  { id: "col_paisaje", cat: "color", nombre: "CR02 · Paisaje Alto Rango", patch: { bnActivo: false, monoCapaActiva: false, luces: 0.65, sombras: 0.28, claridad: 0.24, dehaze: 0.18, vibrance: 0.22 } },
  { id: "col_cine35", cat: "color", nombre: "CR03 · Cine 35mm Grano", patch: { bnActivo: false, monoCapaActiva: false, contraste: 0.16, grano: 0.22, halacion: 0.18, vineteo: 0.20, satOklch: 0.94 } },
]);

function presetPorId(id) { return PRESETS_CATALOGO.find((p) => p.id === id) || null; }

// Whether a name passes the filter (both lower-cased, the filter trimmed; empty keeps all).
function pasaFiltroPreset(nombre, filtro) {
  const f = String(filtro || "").trim().toLowerCase();
  return f === "" || String(nombre).toLowerCase().includes(f);
}

// The amount k between base and target, written into `s`: only top-level numbers that differ
// between the two snapshots move; everything else in `s` stays as it is now.
function mezclarCantidadPreset(s, base, target, k) {
  for (const clave of Object.keys(target)) {
    const b = base[clave], t = target[clave];
    if (!esFinito(b) || !esFinito(t) || b === t) continue;
    s[clave] = b + (t - b) * k;
  }
  return s;
}

// The keys of a photo's own orientation, kept when another develop is pasted onto it.
const CLAVES_ORIENTACION = ["rot90", "flipH", "flipV"];

// The copied state with the target's orientation keys.
function estadoPegado(copia, actual) {
  const s = clonar(copia);
  for (const k of CLAVES_ORIENTACION) {
    if (Object.prototype.hasOwnProperty.call(actual, k)) s[k] = actual[k];
    else delete s[k];
  }
  return s;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { PRESETS_CATALOGO, presetPorId, pasaFiltroPreset, mezclarCantidadPreset, estadoPegado, CLAVES_ORIENTACION };
}
