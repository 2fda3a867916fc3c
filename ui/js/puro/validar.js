/* Checks for values that come from S, a stored file or a reply before they reach markup, a
 * colour picker or the shader. Pure: no DOM; loads in Node too. */

function esFinito(v) { return typeof v === "number" && Number.isFinite(v); }

// "#" and six hexadecimal digits, nothing else.
function esColorHex(v) { return typeof v === "string" && /^#[0-9a-f]{6}$/i.test(v); }

// The colour when it is "#rrggbb", else the fallback.
function colorSeguro(v, defecto) { return esColorHex(v) ? v : defecto; }

// The number when it is a finite number (not a text, not a boolean), else the fallback.
function numFinito(v, defecto) { return esFinito(v) ? v : defecto; }

// A deep copy of a JSON value (what S and its parts are); undefined stays undefined.
function clonar(o) { return o === undefined ? undefined : JSON.parse(JSON.stringify(o)); }

if (typeof module !== "undefined" && module.exports) {
  module.exports = { esFinito, esColorHex, colorSeguro, numFinito, clonar };
}
