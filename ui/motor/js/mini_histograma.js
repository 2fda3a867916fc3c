/* Stand-in for the scopes' scheduler until the colour instruments land: keeps the 60 ms
 * debounce after the last render so callers see the same timing, and draws nothing. */

const RETARDO_SCOPES_MS = 60;
let temporizadorScopes = 0;

function programarMiniHistograma() {
  if (temporizadorScopes) clearTimeout(temporizadorScopes);
  temporizadorScopes = setTimeout(() => { temporizadorScopes = 0; }, RETARDO_SCOPES_MS);
}
