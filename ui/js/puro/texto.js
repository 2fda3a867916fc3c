/* Text helpers for pieces that build markup as a string: whatever comes from a file, a reply
 * or the user goes in escaped. Pure: no DOM; loads in Node too. */

const ESCAPES_HTML = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// The text with the five markup characters escaped, safe inside element content and quoted
// attribute values.
function escaparHtml(t) {
  return String(t === null || t === undefined ? "" : t).replace(/[&<>"']/g, (c) => ESCAPES_HTML[c]);
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { escaparHtml };
}
