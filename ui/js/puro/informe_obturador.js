/* The shutter-life sheet, its text report and the certificate's code, from the shared shutter
 * figures (cifrasObturador in obturador.js, loaded before this). Pure: no DOM; loads in Node too. */

const OBTURADOR_REFERENCIA_MINIMA = 1000;

// The reference life: the field's integer part (at least 1000); an empty or unreadable field
// takes the EXIF reference, else 100000.
function referenciaObturador(textoCampo, exif) {
  const n = parseInt(String(textoCampo === null || textoCampo === undefined ? "" : textoCampo).trim(), 10);
  const base = Number.isFinite(n) ? n : cifrasObturador(exif).vida;
  return Math.max(OBTURADOR_REFERENCIA_MINIMA, base);
}

function estadoObturador(usado) {
  if (usado < 40) return "Óptimo";
  if (usado < 75) return "Uso Moderado";
  return "Servicio Cercano";
}

// Everything the sheet and the certificate show for the EXIF summary at reference life R.
function fichaObturador(exif, R, locale) {
  const base = cifrasObturador(exif, locale);
  const c = cifrasObturador({ disparos_obturador: base.disparos, vida_util_ref: R }, locale);
  const disponibles = Math.max(0, R - c.disparos);
  return {
    disparos: c.disparos, referencia: R, usado: c.usado, restante: c.restante, pct: c.pct,
    estado: estadoObturador(Number(c.usado)), nTexto: c.nTexto, vidaTexto: c.vidaTexto,
    disponiblesTexto: disponibles.toLocaleString(locale),
    restantesTxt: disponibles.toLocaleString(locale) + " disparos estimados disponibles sobre una referencia de " +
      c.vidaTexto + " ciclos.",
  };
}

// The six lines of the copied report (its share of wear not capped at 100).
function informeObturadorTexto(camara, nombre, ficha) {
  return [
    "Informe de Obturador (Quillmere Studio)",
    "Cámara: " + (camara || "—"),
    "Archivo: " + nombre,
    "Disparos reales: " + ficha.nTexto,
    "Vida útil ref.: " + ficha.vidaTexto + " ciclos",
    "Desgaste: " + ficha.pct + "% utilizado · " + ficha.restante + "% vida útil restante",
  ].join("\n");
}

// "QMV-", the count in base 36, "-" and the last four base-36 digits of the time, upper case.
function codigoCertificado(disparos, ms) {
  return "QMV-" + Math.trunc(disparos).toString(36).toUpperCase() + "-" + Math.trunc(ms).toString(36).slice(-4).toUpperCase();
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { referenciaObturador, estadoObturador, fichaObturador, informeObturadorTexto, codigoCertificado };
}
