// FotoCargada records as the native side sends them, for injecting into the page.
import { dataUrlPng } from "./imagenes.mjs";

export function exifVacio(extra = {}) {
  return Object.assign({ camara: "", lente: "", iso: null, apertura: null, velocidad_texto: "", focal_mm: null,
    fecha: "", disparos_obturador: null, vida_util_ref: 0, orientacion: 0 }, extra);
}

// The value form (keys sorted, as under the reply key `foto`).
export function fotoCargada({ ruta = "/tmp/quill/foto.jpg", nombre, formato = "JPG", es_raw = false, ancho = 60,
  alto = 40, tiempo_ms = 12.5, data_url, receta_sidecar = null, exif = exifVacio(), color } = {}) {
  const v = { alto, ancho, data_url: data_url || dataUrlPng(ancho, alto, color), es_raw, exif,
    formato, nombre: nombre || ruta.split("/").pop(), receta_sidecar, ruta, tamano_mb: 0.01, tiempo_ms };
  return Object.fromEntries(Object.keys(v).sort().map((k) => [k, v[k]]));
}

// The drop-ingest script text: the record form (keys in field order) inside the call.
export function guionSoltar(foto) {
  const orden = ["ruta", "nombre", "formato", "es_raw", "ancho", "alto", "tamano_mb", "tiempo_ms", "data_url",
    "receta_sidecar", "exif"];
  const ordenExif = ["camara", "lente", "iso", "apertura", "velocidad_texto", "focal_mm", "fecha",
    "disparos_obturador", "vida_util_ref", "orientacion"];
  const registro = Object.fromEntries(orden.map((k) => [k, k === "exif" && foto.exif
    ? Object.fromEntries(ordenExif.map((e) => [e, foto.exif[e]])) : foto[k]]));
  return "if(window.__onFotoCargada)window.__onFotoCargada(" + JSON.stringify(registro) + ");";
}

export const RECETA = {
  schema: "quillmere.receta.v1", process_version: "2026.2", exposicion_ev: 0.75, recuperacion_luces: -0.25,
  sombras: 0.5, temperatura_norm: 0.125, matiz_norm: 0, aura_intensidad: 0.5, aura_color_srgb: [1, 0.8, 0.5],
  reduccion_ruido_luma: 0.2, reduccion_ruido_croma: 0.3,
  saturacion: { saturacion_oklch: 1.25, vibrance: 0.1, luminancia_piel: 0, proteccion_piel: 0.6,
    bandas_hsl_sat: [0, 0, 0, 0, 0, 0, 0, 0], tinte_sombras: [0, 0, 0], tinte_luces: [0, 0, 0] },
};
