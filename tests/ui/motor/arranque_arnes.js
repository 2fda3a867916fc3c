/* Starts the engine as the start-up routine would, catching what it throws. */
window.errorArranqueArnes = null;
try { initWebGL(); } catch (e) { window.errorArranqueArnes = String(e && e.stack || e); }
