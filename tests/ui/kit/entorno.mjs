// One server and one browser per test file, a fresh page per test.
import { before, after } from "node:test";
import { abrirNavegador, abrirDocumento, esperarHandshake } from "./navegador.mjs";
import { arrancarServidor, servidorDisponible } from "./servidor.mjs";

export const motivoSinServidor = servidorDisponible() ? null
  : "falta servidor_pruebas_ui (QUILL_SERVIDOR_PRUEBAS): ejecutá las pruebas desde ctest";

export function entornoPagina() {
  const e = { servidor: null, nav: null };
  before(async () => {
    if (motivoSinServidor) return;
    e.servidor = await arrancarServidor();
    e.nav = await abrirNavegador();
  });
  after(async () => {
    for (const p of e.propios || []) await p.cerrar();
    if (e.nav) await e.nav.cerrar();
    if (e.servidor) await e.servidor.cerrar();
  });
  // A page with the document loaded and the handshake done.
  // With {reloj: true} the page gets a browser of its own (the fake clock is context-wide),
  // closed with the page.
  e.pagina = async (opciones = {}) => {
    let contexto = e.nav.contexto;
    if (opciones.reloj) {
      const propio = await abrirNavegador();
      contexto = propio.contexto;
      e.propios = (e.propios || []).concat([propio]);
    }
    const r = await abrirDocumento(contexto, e.servidor.url, opciones);
    if (opciones.sinHandshake !== true) await esperarHandshake(r.page);
    return r;
  };
  return e;
}
