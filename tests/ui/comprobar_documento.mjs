// Build checks of the bundled interface document:
//   every script (each source file and the joined script) parses;
//   no page-level function is defined twice;
//   every contract id is in the markup exactly once, and no id is repeated;
//   every function an inline handler calls exists at page level.
// Usage: node comprobar_documento.mjs BUILD/ui/documento_ui.html SRC/ui
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const [docRuta, uiDir] = process.argv.slice(2);
const aqui = path.dirname(fileURLToPath(import.meta.url));
const fallos = [];

function parsea(texto, nombre) {
  try {
    new vm.Script(texto, { filename: nombre });
  } catch (e) {
    fallos.push(`${nombre}: no compila: ${e.message}`);
  }
}

// Every source script on its own (files of the document and those a motor adds alike).
function archivosJs(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) { if (e.name !== "node_modules") out.push(...archivosJs(p)); }
    else if (e.name.endsWith(".js")) out.push(p);
  }
  return out;
}
for (const f of archivosJs(uiDir)) parsea(fs.readFileSync(f, "utf8"), path.relative(uiDir, f));

const doc = fs.readFileSync(docRuta, "utf8");
const bloques = [...doc.matchAll(/<script(\s[^>]*)?>([\s\S]*?)<\/script>/g)];
const scripts = bloques.filter((m) => !/type\s*=/.test(m[1] || "") || /type\s*=\s*"(text|application)\/javascript"/.test(m[1]));
if (scripts.length !== 1) fallos.push(`se esperaba un único script de página, hay ${scripts.length}`);
const js = scripts.map((m) => m[2]).join("\n");
parsea(js, "documento_ui.html <script>");

// Page-level names: function declarations at the start of a line, window.X assignments and
// stand-ins installed by provisional("X", ...).
const declaradas = new Map();
const lineas = js.split("\n");
let archivo = "?";
lineas.forEach((l, i) => {
  const a = l.match(/^\/\* (\S+\.js) \*\/$/);
  if (a) archivo = a[1];
  const m = l.match(/^(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*)\s*\(/) ||
            l.match(/^window\.([A-Za-z_$][\w$]*)\s*=/);
  if (m) {
    const previa = declaradas.get(m[1]);
    if (previa) fallos.push(`función de página definida dos veces: ${m[1]} (${previa} y ${archivo})`);
    else declaradas.set(m[1], archivo);
  }
});
const provisionales = new Set([...js.matchAll(/^provisional\("([\w$]+)"/gm)].map((m) => m[1]));
const existe = (n) => declaradas.has(n) || provisionales.has(n) || n in globalThis;

// Markup outside the scripts and shader blocks.
const marcado = doc.replace(/<script[\s\S]*?<\/script>/g, "").replace(/<style[\s\S]*?<\/style>/g, "");
const ids = [...marcado.matchAll(/\sid="([^"]+)"/g)].map((m) => m[1]);
const cuenta = new Map();
for (const id of ids) cuenta.set(id, (cuenta.get(id) || 0) + 1);
for (const [id, n] of cuenta) if (n > 1) fallos.push(`id repetido en el marcado: ${id} (${n} veces)`);
const contrato = fs.readFileSync(path.join(aqui, "datos", "ids_contrato.txt"), "utf8")
  .split("\n").filter((l) => !l.startsWith("#")).join(" ").split(/\s+/).filter(Boolean);
for (const id of contrato) if (!cuenta.has(id)) fallos.push(`falta el id ${id} en el marcado`);

// Inline handlers: each name called (not as a method) must exist at page level.
const palabrasJs = new Set(["if", "return", "typeof", "new", "function"]);
for (const m of marcado.matchAll(/\son[a-z]+="([^"]*)"/g)) {
  const codigo = m[1].replace(/&quot;/g, '"').replace(/&amp;/g, "&");
  parsea(codigo, `manejador en línea "${codigo}"`);
  for (const c of codigo.matchAll(/(^|[^.\w$])([A-Za-z_$][\w$]*)\s*\(/g)) {
    const n = c[2];
    if (!palabrasJs.has(n) && !existe(n)) fallos.push(`el manejador "${codigo}" llama a ${n}, que no existe`);
  }
}

if (fallos.length) {
  console.error(fallos.join("\n"));
  process.exit(1);
}
console.log(`documento correcto: ${declaradas.size} funciones de página, ${provisionales.size} provisionales, ` +
            `${ids.length} ids, ${contrato.length} del contrato`);
