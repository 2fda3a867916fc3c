// A deterministic archive summary as the indexing command sends it: RAW/JPEG pairs with edit
// suffixes, bursts, years and "Sin-Fecha", every colour family and state, accented clients.
// `reales` (paths of small JPEGs the test wrote) become the first records, so thumbnails,
// previews and opening go through the real server.
export const COLORES = ["Rojo", "Dorado / Naranja", "Amarillo", "Verde", "Cian / Agua", "Azul", "Violeta", "Magenta / Púrpura", "B&N / Neutro"];
export const ESTADOS = ["Crudo", "EnProceso", "Editado", "Entregado"];
export const CLIENTES = ["", "Núñez & Hijas", "Ólafur Ærø", "Estudio Peña", ""];
const RAWS = ["NEF", "CR2", "ARW", "DNG", "RAF"];
const MESES = ["2021-03", "2022-07", "2023-11", "2024-05", "Sin-Fecha"];

function hex16(n) { return (BigInt(n) * 2654435761n % (1n << 64n)).toString(16).padStart(16, "0"); }

function registro(raiz, i, { nombre, stem, formato, es_raw, ruta, rafaga = false, foco }) {
  const mes = MESES[i % MESES.length];
  return {
    uid: hex16(i + 1), ruta: ruta || `${raiz}/${mes}/${nombre}`, nombre, stem_normalizado: stem, formato, es_raw,
    tiene_qmv: i % 7 === 0, tamano_bytes: 100000 + i, mtime_seg: 1700000000 + i,
    fecha: mes === "Sin-Fecha" ? `FS-${1700000000 + i}` : `${mes}-0${1 + (i % 9)} 10:00:00`, anio_mes: mes,
    camara: i % 3 === 0 ? "Nikon Z6" : "Canon EOS R5", lente: i % 2 ? "85mm f/1.4" : "24-70mm f/2.8", iso: 100 * (1 + (i % 8)),
    color_familia: COLORES[i % COLORES.length], luma_media: 0.5, tiene_piel: i % 5 === 1, dhash: "0",
    foco_score: foco === undefined ? 1 + ((i * 37) % 99) : foco, es_mejor_rafaga: rafaga,
    estado: ESTADOS[i % ESTADOS.length], cliente: CLIENTES[i % CLIENTES.length], pedido: i % 4 ? "" : `P-${i}`,
    tema: i % 6 === 0 ? `Sesión ${i}` : "", estrellas: i % 6,
  };
}

// n records (about; pairs and bursts come whole) under `raiz`.
export function resumenFalso({ raiz = "/tmp/quill-archivo", n = 300, reales = [] } = {}) {
  const registros = [];
  reales.forEach((ruta, k) => {
    const nombre = ruta.split("/").pop();
    registros.push(registro(raiz, registros.length, { nombre, stem: nombre.replace(/\.[^.]+$/, ""), formato: "JPG", es_raw: false, ruta, foco: 10 + k }));
  });
  for (let g = 0; registros.length < n; g++) {
    const stem = `toma_${String(g).padStart(4, "0")}`;
    if (g % 9 === 4) {
      for (let b = 0; b < 3; b++) {
        registros.push(registro(raiz, registros.length, { nombre: `rafaga_${g}_${b}.jpg`, stem: `rafaga_${g}_${b}`, formato: "JPG", es_raw: false, rafaga: b === 1, foco: 40 + b * 10 }));
      }
      continue;
    }
    const fmt = RAWS[g % RAWS.length];
    const raw = registro(raiz, registros.length + 1, { nombre: `${stem}.${fmt.toLowerCase()}`, stem, formato: fmt, es_raw: true });
    const edit = registro(raiz, registros.length, { nombre: `${stem}_edit.jpg`, stem, formato: "JPG", es_raw: false });
    // Half the pairs list the edit first, so the RAW leads its stack from the edit's place.
    if (g % 2) registros.push(edit, raw); else registros.push(raw, edit);
  }
  if (registros.length > Math.max(n, reales.length)) registros.length = Math.max(n, reales.length);
  const cuenta = (f) => registros.filter(f).length;
  return {
    raiz, registros, total_archivos: registros.length, total_raw: cuenta((r) => r.es_raw), total_editados: cuenta((r) => /_edit/.test(r.nombre)),
    total_con_qmv: cuenta((r) => r.tiene_qmv), total_entregados: cuenta((r) => r.estado === "Entregado"),
    grupos_genealogicos: new Set(registros.map((r) => r.stem_normalizado)).size, posibles_duplicados: 0, tiempo_ms: 12.6,
  };
}

// A page.route fake of /api: `manejadores` maps a command to a function (body, ruta) giving the
// reply object (or undefined to pass to the real server). retener(cmd) holds that command's
// requests until soltar(i, reply) answers the i-th held one (the reply then goes as given).
export async function apiFalsa(page, manejadores = {}) {
  const retenidos = new Map();
  const esperas = [];
  const mirar = () => { for (const w of esperas.slice()) if (w.listo()) { esperas.splice(esperas.indexOf(w), 1); w.r(); } };
  const api = {
    manejadores,
    cuerpos: [],
    retener(cmd) { retenidos.set(cmd, []); },
    dejarPasar(cmd) { retenidos.delete(cmd); },
    retenidas: (cmd) => retenidos.get(cmd) || [],
    llegada(cmd, n = 1) {
      const w = { listo: () => api.cuerpos.filter((c) => c.cmd === cmd).length >= n, r: null };
      if (w.listo()) return Promise.resolve();
      return new Promise((r) => { w.r = r; esperas.push(w); });
    },
    async soltar(cmd, i, respuesta) {
      const x = retenidos.get(cmd)[i];
      await x.ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(respuesta === undefined ? x.respuesta() : respuesta) });
    },
  };
  await page.route("**/api", async (ruta) => {
    let cuerpo = null;
    try { cuerpo = JSON.parse(ruta.request().postData() || "null"); } catch (e) { cuerpo = null; }
    const cmd = cuerpo && cuerpo.cmd;
    const h = Object.prototype.hasOwnProperty.call(api.manejadores, cmd) ? api.manejadores[cmd] : null;
    if (!h) return ruta.fallback();
    api.cuerpos.push(cuerpo);
    const hold = retenidos.get(cmd);
    if (hold) {
      hold.push({ ruta, cuerpo, respuesta: () => h(cuerpo) });
      mirar();
      return undefined;
    }
    mirar();
    const r = await h(cuerpo, ruta);
    if (r === undefined) return ruta.fallback();
    return ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(r) });
  });
  return api;
}
