// A fake language-model provider on a free loopback port: the Ollama, OpenAI-style and Gemini
// chat routes and Ollama's model list, CORS pre-flights answered, a scenario the test sets and
// a log of every request. Runs inside the test's own process; cerrar() ends it.
import http from "node:http";

// Each provider's reply shape around the answer text.
function envolver(ruta, texto) {
  if (ruta === "/api/chat") return { model: "falso", message: { role: "assistant", content: texto }, done: true };
  if (ruta === "/v1/chat/completions") return { choices: [{ index: 0, message: { role: "assistant", content: texto } }] };
  return { candidates: [{ content: { role: "model", parts: [{ text: texto }] } }] };
}

const CORS = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
  "Access-Control-Allow-Headers": "content-type, authorization, x-goog-api-key",
  "Access-Control-Max-Age": "0",
};

// Scenarios: {tipo: "ok", texto}, {tipo: "cercado", texto} (inside a ```json fence),
// {tipo: "401"}, {tipo: "html500"}, {tipo: "sin_miembros"}, {tipo: "cuelga"} (never answers).
export async function arrancarProveedorFalso() {
  const registro = [];
  const colgadas = new Set();
  const estado = { escenario: { tipo: "ok", texto: '{"resumen":"ok","acciones":[]}' }, modelos: ["llama3.1:8b", "qwen2.5"] };
  const servidor = http.createServer((req, res) => {
    let cuerpo = "";
    req.on("data", (d) => { cuerpo += d; });
    req.on("end", () => {
      const ruta = new URL(req.url, "http://127.0.0.1").pathname;
      let json = null;
      try { json = cuerpo ? JSON.parse(cuerpo) : null; } catch (e) { json = null; }
      registro.push({ metodo: req.method, ruta, url: req.url, cabeceras: req.headers, cuerpo: json });
      if (req.method === "OPTIONS") { res.writeHead(204, CORS); res.end(); return; }
      const responder = (estadoHttp, tipo, texto) => { res.writeHead(estadoHttp, Object.assign({ "Content-Type": tipo }, CORS)); res.end(texto); };
      if (ruta === "/api/tags") { responder(200, "application/json", JSON.stringify({ models: estado.modelos.map((name) => ({ name })) })); return; }
      const e = estado.escenario;
      if (e.tipo === "cuelga") { colgadas.add(res); return; }
      if (e.tipo === "401") { responder(401, "application/json", JSON.stringify({ error: { message: "invalid api key" } })); return; }
      if (e.tipo === "html500") { responder(500, "text/html", "<html><body>Internal Server Error</body></html>"); return; }
      if (e.tipo === "sin_miembros") { responder(200, "application/json", "{}"); return; }
      const texto = e.tipo === "cercado" ? "```json\n" + e.texto + "\n```" : e.texto;
      responder(200, "application/json", JSON.stringify(envolver(ruta, texto)));
    });
  });
  await new Promise((r) => servidor.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${servidor.address().port}`;
  return {
    url, registro,
    escenario(e) { estado.escenario = e; },
    // The requests other than pre-flights, since the last olvidar().
    pedidos: () => registro.filter((r) => r.metodo !== "OPTIONS"),
    olvidar() { registro.length = 0; },
    async cerrar() {
      for (const res of colgadas) res.destroy();
      servidor.closeAllConnections();
      await new Promise((r) => servidor.close(r));
    },
  };
}
