// Paths the tests receive from ctest (environment) with fall-backs for a run from the tree.
import path from "node:path";
import { fileURLToPath } from "node:url";

const aqui = path.dirname(fileURLToPath(import.meta.url));
export const raizRepo = path.resolve(aqui, "..", "..", "..");
export const uiDir = process.env.QUILL_UI_FUENTES || path.join(raizRepo, "ui");
export const uiFuente = (rel) => path.join(uiDir, rel);
export const fixturesDir = process.env.QUILL_FIXTURES || path.resolve(raizRepo, "..", "shared", "fixtures");
export const servidorPruebas = process.env.QUILL_SERVIDOR_PRUEBAS || "";
export const programa = process.env.QUILL_PROGRAMA || "";
export const documentoUi = process.env.QUILL_DOCUMENTO_UI || "";
export const chromiumRuta = process.env.QUILL_CHROMIUM || "/usr/bin/chromium";
export const artefactosDir = path.join(aqui, "..", "artefactos");
