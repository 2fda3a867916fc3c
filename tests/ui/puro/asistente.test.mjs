// The command bar's list, the assistant's offline interpreter, the provider requests and
// replies, the loopback rule, the check of "set" actions and the vision panel's arithmetic, in
// Node over the page's own pure files.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import vm from "node:vm";
import { uiFuente } from "../kit/rutas.mjs";

const ARCHIVOS = ["js/puro/validar.js", "js/puro/rangos.js", "js/puro/estado_defecto.js", "js/puro/capas.js",
  "js/puro/textos_asistente.js", "js/puro/acciones_rapidas.js", "js/puro/orden_offline.js", "js/puro/proveedores_ia.js",
  "js/puro/acciones_ia.js", "js/puro/svg_dibujos.js", "js/puro/vision_rostros.js"];
const ctx = vm.createContext({ URL });
for (const f of ARCHIVOS) vm.runInContext(fs.readFileSync(uiFuente(f), "utf8"), ctx, { filename: f });
const g = (n) => vm.runInContext(n, ctx);
// Values made in the context compare by structure here.
const plano = (v) => JSON.parse(JSON.stringify(v));

test("lista de la barra: entrada de la IA desde tres caracteres, filtro por título, flechas en los límites de la tabla", () => {
  const entradas = (t, i) => plano(g("entradasBarra")(t, i));
  const titulos = (t, i = 0) => entradas(t, i).map((e) => (e.tipo === "ia" ? "IA:" + e.q : e.titulo));
  assert.deepEqual(titulos("ir a"), ["IA:ir a", "Ir a Exposición & Luz", "Ir a Color OKLCH & HSL", "Ir a Atelier Quillmere (Monocromo LAB)"]);
  assert.deepEqual(titulos("ex"), ["Ir a Exposición & Luz", "Abrir Exportador (Dovir)"]);
  assert.deepEqual(titulos("  EXPORTADOR "), ["IA:exportador", "Abrir Exportador (Dovir)"]);
  assert.equal(titulos("").length, 11);
  assert.deepEqual(entradas("", 4).filter((e) => e.sel).map((e) => e.titulo), ["Abrir / Plegar Capas & Máscaras"]);
  assert.deepEqual(entradas("ex", 0).filter((e) => e.sel), [], "con texto no se resalta ninguna acción");
  const mover = g("moverSeleccionBarra");
  assert.deepEqual([mover(10, 1), mover(0, -1), mover(3, 1)], [10, 0, 4]);
});

const sets = (r) => r.acciones.filter((a) => a.tipo === "set").map((a) => [a.campo, a.valor]);
test("intérprete offline: reglas en orden, número con coma, reset solo como palabra", () => {
  const interpretar = (orden, ev = 0) => plano(g("interpretarOrdenOffline")(orden, { ev }));
  const casos = [
    // [orden, S.ev, sets esperados, otras acciones (tipo/nombre/mascara), resumen]
    ["subí la exposición 0.8", 0, [["ev", 0.8]], [], "EV +0.8"],
    ["subí la exposición 0,8", 0.5, [["ev", 1.3]], [], "EV +0.8"],
    ["baja la exposición", -2.8, [["ev", -3]], [], "EV -0.45"],
    ["bajá la exposición", 0, [["ev", 0.45]], [], "EV +0.45"],
    ["aclarar +5", 0, [["ev", 3]], [], "EV +5"],
    ["blanco y negro selenio con contraste", 0, [["contraste", 0.30], ["bnActivo", true], ["bnVirado", "selenio"], ["bnViradoInt", 0.45]], [],
      "Contraste · Quillmere B&N"],
    ["crea capa azul profundo con mascara circular", 0, [], ["addLayer:color:#1038b8:radial"], "+ Capa (radial)"],
    ["capa de luz en las sombras", 0, [["sombras", 0.45]], ["addLayer:exposicion:#1038b8:sombras"], "Sombras · + Capa (sombras)"],
    ["recuperá las altas luces y bajá sombras profundas", 0, [["luces", 0.75], ["sombras", -0.35]], [], "Altas luces · Sombras"],
    ["capa carmesi degradada e invertir", 0, [], ["addLayer:color:#b0182a:gradiente", "invertMask"], "+ Capa (gradiente) · Invertir máscara"],
    ["exportar ya", 0, [], ["cmd:exportar"], "Exportar"],
    ["hacé un reset.", 0, [], ["cmd:reset"], "Reset"],
    ["preset cálido", 0, [], [], g("SIN_CAMBIOS_OFFLINE")],
    ["hola", 0, [], [], 'Sin cambios reconocidos (probá conectar Ollama o escribir e.g. "subí exposición +0.5 y capa azul circular")'],
  ];
  for (const [orden, ev, esperados, otras, resumen] of casos) {
    const r = interpretar(orden, ev);
    assert.deepEqual(sets(r), esperados, orden);
    const resto = r.acciones.filter((a) => a.tipo !== "set").map((a) =>
      a.tipo === "addLayer" ? `addLayer:${a.efecto}:${a.color}:${a.mascara}` : a.tipo === "cmd" ? "cmd:" + a.nombre : a.tipo);
    assert.deepEqual(resto, otras, orden);
    assert.equal(r.resumen, resumen, orden);
  }
  const capa = interpretar("capa verde").acciones[0];
  assert.deepEqual([capa.blend, capa.opacidad, capa.feather, capa.rot, capa.mascara], [3, 0.72, 0.5, 0, "global"]);
});

const CFG = (prov, o = {}) => Object.assign({ prov, url: g("PROVEEDORES_IA")[prov].url, model: "", key: "" }, o);
test("peticiones por proveedor y ruta: direcciones, modelos por defecto, cuerpos y dónde va la clave", () => {
  const pedir = (ruta, cfg, datos) => plano(g("construirPeticion")(ruta, cfg, datos));
  const orden = { sistema: "SIS", prompt: "subí" };
  const mensajes = [{ role: "system", content: "SIS" }, { role: "user", content: "subí" }];
  const casos = [
    ["orden", CFG("ollama", { url: "http://127.0.0.1:11434/", key: "sk-no-va" }), orden, "http://127.0.0.1:11434/api/chat", {},
      { model: "llama3.1", stream: false, format: "json", messages: mensajes }],
    ["orden", CFG("openai_local", { key: "sk-l" }), orden, "http://127.0.0.1:1234/v1/chat/completions",
      { Authorization: "Bearer sk-l" }, { model: "gpt-4o-mini", temperature: 0.2, messages: mensajes }],
    ["orden", CFG("openai", { model: "gpt-x", key: "sk-o" }), orden, "https://api.openai.com/v1/chat/completions",
      { Authorization: "Bearer sk-o" }, { model: "gpt-x", temperature: 0.2, messages: mensajes }],
    ["orden", CFG("gemini", { key: "AIza k/ey" }), orden,
      "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent", { "x-goog-api-key": "AIza k/ey" },
      { contents: [{ role: "user", parts: [{ text: "SIS\nOrden del fotógrafo: subí" }] }] }],
    ["orden", CFG("gemini", { model: "mi modelo/1" }), orden,
      "https://generativelanguage.googleapis.com/v1beta/models/mi%20modelo%2F1:generateContent", {},
      { contents: [{ role: "user", parts: [{ text: "SIS\nOrden del fotógrafo: subí" }] }] }],
    ["svg", CFG("ollama"), orden, "http://127.0.0.1:11434/api/chat", {}, { model: "qwen2.5", stream: false, messages: mensajes }],
    ["svg", CFG("openai", { key: "sk-o" }), orden, "https://api.openai.com/v1/chat/completions", { Authorization: "Bearer sk-o" },
      { model: "gpt-4o-mini", messages: mensajes }],
    ["svg", CFG("gemini"), orden, "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent", {},
      { contents: [{ role: "user", parts: [{ text: "SIS\nSolicitud: subí" }] }] }],
    ["vision", CFG("ollama"), { pregunta: "P", imagen: "QUJD", mime: "image/jpeg" }, "http://127.0.0.1:11434/api/chat", {},
      { model: "llama3.2-vision", stream: false, format: "json", messages: [{ role: "user", content: "P", images: ["QUJD"] }] }],
    ["vision", CFG("gemini", { key: "AIza" }), { pregunta: "P", imagen: "QUJD", mime: "image/png" },
      "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent", { "x-goog-api-key": "AIza" },
      { contents: [{ role: "user", parts: [{ text: "P" }, { inline_data: { mime_type: "image/png", data: "QUJD" } }] }] }],
    ["vision", CFG("openai_local"), { pregunta: "P", imagen: "QUJD", mime: "image/jpeg" }, "http://127.0.0.1:1234/v1/chat/completions", {},
      { model: "gpt-4o-mini", messages: [{ role: "user", content: [{ type: "text", text: "P" },
        { type: "image_url", image_url: { url: "data:image/jpeg;base64,QUJD" } }] }] }],
  ];
  for (const [ruta, cfg, datos, url, cabeceras, cuerpo] of casos) {
    const p = pedir(ruta, cfg, datos);
    const que = `${ruta} ${cfg.prov}`;
    assert.equal(p.url, url, que);
    assert.equal(p.metodo, "POST", que);
    assert.deepEqual(p.cabeceras, Object.assign({ "Content-Type": "application/json" }, cabeceras), que);
    assert.deepEqual(p.cuerpo, cuerpo, que);
    assert.equal(JSON.stringify(p.cuerpo).includes(cfg.key || "\u0000"), false, que + ": la clave no va en el cuerpo");
    if (cfg.prov === "ollama") assert.equal(JSON.stringify(p).includes(cfg.key || "\u0000"), false, que + ": Ollama no recibe clave");
    assert.equal(p.claveRetenida, false, que);
  }
  // A key never travels in clear to another machine: the request goes without it.
  for (const prov of ["openai_local", "gemini"]) {
    const p = pedir("orden", CFG(prov, { url: "http://192.168.1.5:1234", key: "sk-secreta" }), orden);
    assert.equal(JSON.stringify(p).includes("sk-secreta"), false, prov);
    assert.equal(p.claveRetenida, true, prov);
  }
  assert.deepEqual(pedir("modelos", CFG("ollama", { url: "http://127.0.0.1:5/" })),
    { url: "http://127.0.0.1:5/api/tags", metodo: "GET", cabeceras: {}, cuerpo: null, claveRetenida: false });
  assert.equal(g("construirPeticion")("orden", CFG("offline"), orden), null);
  assert.equal(g("construirPeticion")("orden", { prov: "otro", url: "http://127.0.0.1" }, orden), null);
});

test("respuestas: texto por proveedor, miembros que faltan lanzan, cercas de Markdown", () => {
  const leer = g("leerTextoRespuesta");
  const buenos = [
    ["ollama", { message: { content: "A" } }, "A"],
    ["ollama", { response: "B" }, "B"],
    ["openai", { choices: [{ message: { content: "C" } }] }, "C"],
    ["openai_local", { choices: [{ message: { content: "" } }] }, ""],
    ["gemini", { candidates: [{ content: { parts: [{ text: "D" }] } }] }, "D"],
  ];
  for (const [prov, r, t] of buenos) assert.equal(leer(prov, r), t, prov);
  const malos = [["ollama", {}], ["ollama", { message: { content: 5 } }], ["openai", { choices: [] }], ["openai", { error: { message: "x" } }],
    ["gemini", { candidates: [] }], ["gemini", { candidates: [{ content: { parts: [] } }] }], ["openai", null]];
  for (const [prov, r] of malos) assert.throws(() => leer(prov, r), /Respuesta sin texto/, JSON.stringify(r));
  const cercas = g("quitarCercas");
  assert.equal(cercas('```json\n{"a":1}\n```'), '{"a":1}');
  assert.equal(cercas('  ```JSON {"a":1}``` '), '{"a":1}');
  assert.equal(cercas("```\n<svg/>\n```"), "<svg/>");
});

test("direcciones locales: 127/8, localhost y [::1]; ni nombres que empiezan con 127 ni usuarios", () => {
  const local = g("esHostLocal");
  const casos = [
    ["http://127.0.0.1:11434", true], ["http://127.8.0.1/", true], ["http://[::1]:1234/v1", true], ["http://localhost:8080", true],
    ["http://LOCALHOST", true], ["http://127.255.255.255", true],
    ["http://127.0.0.1.example.com", false], ["http://127.0.0.1@example.com", false], ["https://api.openai.com", false],
    ["http://192.168.1.5:1234", false], ["http://128.0.0.1", false], ["http://[::2]", false], ["no es url", false], ["", false],
  ];
  for (const [url, esperado] of casos) assert.equal(local(url), esperado, url);
  const admitida = g("claveAdmitida");
  assert.deepEqual(["https://x.example", "http://127.0.0.1", "http://192.168.1.5"].map(admitida), [true, true, false]);
});

test("acciones set: tipo del estado por defecto, números finitos dentro del rango, colores, nunca rot90", () => {
  const validar = (campo, valor) => plano(g("validarSetIA")(campo, valor, g("estadoDefecto()"), g("RANGOS_SLIDERS")));
  const casos = [
    ["ev", 0.5, { ok: true, valor: 0.5 }], ["ev", 9, { ok: true, valor: 4 }], ["ev", -9, { ok: true, valor: -4 }],
    ["ev", "0.5", { ok: false }], ["ev", null, { ok: false }], ["ev", [1], { ok: false }],
    ["bnActivo", true, { ok: true, valor: true }], ["bnActivo", 1, { ok: false }],
    ["bnVirado", "selenio", { ok: true, valor: "selenio" }],
    ["bnViradoCustom", "#aabbcc", { ok: true, valor: "#aabbcc" }], ["bnViradoCustom", "red;x", { ok: false }],
    ["rot90", 1, { ok: false }], ["capas", [], { ok: false }], ["curvas", {}, { ok: false }], ["capaSelId", "c_1", { ok: false }],
    ["noExiste", 1, { ok: false }], ["__proto__", {}, { ok: false }], ["toString", "x", { ok: false }],
  ];
  for (const [campo, valor, esperado] of casos) assert.deepEqual(validar(campo, valor), esperado, `${campo}=${JSON.stringify(valor)}`);
  // Infinity and NaN do not survive JSON: tested on the live values.
  for (const v of [Infinity, -Infinity, NaN]) assert.equal(g("validarSetIA")("ev", v, g("estadoDefecto()"), g("RANGOS_SLIDERS")).ok, false);
});

test("capa del asistente: campos de la acción y una submáscara con el límite de 16", () => {
  const S = g("estadoDefecto()");
  const capa = g("agregarCapa")(S, "color");
  assert.equal(g("ajustarCapaIA")(S, capa, { color: "#b0182a", blend: 2, opacidad: "x", mascara: "radial", feather: 0.3 }), true);
  assert.deepEqual([capa.color, capa.blend, capa.opacidad], ["#b0182a", 2, 0.55]);
  assert.equal(capa.mascaras.length, 1);
  assert.deepEqual(plano([capa.mascaras[0].tipo, capa.mascaras[0].feather, capa.mascaras[0].rot, capa.mascaras[0].rrx]), ["radial", 0.3, 0, 0.3]);
  assert.match(capa.mascaras[0].id, /^sm_\d+_\d+$/);
  assert.equal(g("ajustarCapaIA")(S, capa, { color: "javascript:1", mascara: "global" }), true);
  assert.equal(capa.color, "#b0182a");
  assert.equal(capa.mascaras.length, 1, "global no añade máscara");
  for (let i = 0; i < 15; i++) g("anadirSubmascara")(S, capa.id, "luces", 0);
  assert.equal(g("ajustarCapaIA")(S, capa, { mascara: "sombras" }), false, "la 17.ª máscara se rechaza");
});

test("visión: tamaño del proxy, marcas en el borde superior, zoom al ojo y etiquetas", () => {
  const t = g("tamanoProxyVision");
  assert.deepEqual(plano([t(1200, 800, 640), t(1200, 800, 512), t(100, 40, 640), t(30, 30, 512)]),
    [{ w: 640, h: 427 }, { w: 512, h: 341 }, { w: 100, h: 64 }, { w: 64, h: 64 }]);
  const m = plano(g("marcasRostro")({ caja: [0.25, 0, 0.5, 0.4], ojo_izq: [0.4, 0.2], ojo_der: [0.6, 0.2], foco_ocular: 0.71 }, 0,
    { ox: 10, oy: 0, cw: 800, ch: 500 }));
  assert.deepEqual(m.caja, { x: 210, y: 0, w: 400, h: 200 });
  assert.deepEqual(m.ojos, [{ x: 330, y: 100 }, { x: 490, y: 100 }]);
  assert.deepEqual([m.etiqueta.y, m.etiqueta.ty, m.etiqueta.tx, m.etiqueta.texto], [4, 16, 216, "Persona #1 · 👁 0.71"]);
  assert.equal(g("marcasRostro")({ caja: [0, 0.5, 0.1, 0.1], persona_nombre: "Ana", foco_ocular: 1 }, 3, { ox: 0, oy: 0, cw: 100, ch: 100 })
    .etiqueta.texto, "Ana · 👁 1");
  assert.deepEqual(plano(g("vistaAlOjo")({ ojo_izq: [0.4, 0.5], ojo_der: [0.6, 0.5] }, 800, 600)), { zoom: 2.4, panX: 0, panY: 0 });
  assert.deepEqual(plano(g("vistaAlOjo")({ ojo_izq: [0.2, 0.25], ojo_der: [0.2, 0.25] }, 0, 0)), { zoom: 2.4, panX: 336, panY: 210 });
  assert.equal(g("vistaAlOjo")({ ojo_izq: [0.2, 0.25] }, 800, 600), null);

  const tags = g("tagsDesdeRespuestaVision");
  assert.equal(tags('```json\n{"escena":"playa al atardecer","tags":["mar","sol"],"iluminacion":"contraluz"}\n```'),
    "playa al atardecer · mar, sol · luz contraluz");
  assert.equal(tags('{"escena":"solo escena"}'), "solo escena");
  assert.equal(tags('{"tags":"no lista","escena":""}'), "");
  assert.throws(() => tags("no es json"));
  const locales = g("tagsLocalesVision");
  assert.equal(locales(true, { tiene_piel: true, color_familia: "Cálido", luma_media: 0.2, foco_score: 0.8 }, 400),
    "Blanco y Negro · Retrato / Piel · Cálido · Clave Baja · Foco 0.8 · ISO 400");
  assert.equal(locales(false, { luma_media: 0.9, foco_score: 0 }, null), "Clave Alta");
  assert.equal(locales(false, null, null), "Fotografía revelada");
  assert.deepEqual(plano(g("partesDataUrl")("data:image/png;base64,QUJD")), { mime: "image/png", b64: "QUJD" });
});

test("dibujos incorporados: diafragma para cámara y lente, sello para lo demás; primera pieza svg de un texto", () => {
  const elegir = g("generarSvgAnaliticoOffline");
  assert.equal(elegir("sello editorial quillmere con diafragma dorado"), g("SVG_DIAFRAGMA"));
  assert.equal(elegir("Icono de CAMARA"), g("SVG_DIAFRAGMA"));
  assert.equal(elegir("logo minimal"), g("SVG_SELLO"));
  const extraer = g("extraerSvg");
  assert.equal(extraer("Claro: ```xml\n<SVG a='1'>\n<g/></svg> y <svg>otro</svg>```"), "<SVG a='1'>\n<g/></svg>");
  assert.equal(extraer("sin dibujo"), null);
  const admitido = g("valorSvgAdmitido");
  assert.deepEqual([["href", "#g1"], ["xlink:href", "http://x/y.svg#a"], ["fill", "url(#gOro)"], ["fill", "url(http://x/#a)"],
    ["stroke", " URL( #a ) "], ["d", "M0 0"]].map(([n, v]) => admitido(n, v)), [true, false, true, false, true, true]);
});
