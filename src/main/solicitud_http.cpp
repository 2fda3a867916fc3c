/*
 * Turns the raw bytes of a connection into a request head and decides what may be answered to it.
 * LectorCabeza buffers bytes, cuts them at line feeds and keeps the first line and the recognised
 * headers. Once it reports Lista, partir_linea splits that first line, elegir_ruta picks a route
 * from the pieces, and verificar_llamador weighs headers, path and route against the port and
 * token. Its verdict selects between a 200 head and a refusal. Parsing state lives in the reader
 * alone; the other functions depend only on their arguments.
 */
#include "main/solicitud_http.hpp"

#include "comun/texto.hpp"
#include "main/textos_shell.hpp"

namespace quill::http {

namespace {

bool igual_ascii(std::string_view a, std::string_view b) { return igual_sin_mayusculas_ascii(a, b); }

}  // namespace

std::string_view recortar(std::string_view s) {
  const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blanco(s.front())) s.remove_prefix(1);
  while (!s.empty() && blanco(s.back())) s.remove_suffix(1);
  return s;
}

// The colon must sit at index 14, straight after the name, so "Content-Length : 5" is not taken as
// a length. One leading plus is tolerated: "+5" gives 5, while "++5" gives 0.
std::optional<std::uint64_t> longitud_de_cabecera(std::string_view linea) {
  const auto dp = linea.find(':');
  if (dp == std::string_view::npos || dp != 14 || !igual_ascii(linea.substr(0, 14), "content-length"))
    return std::nullopt;
  std::string_view v = recortar(linea.substr(dp + 1));
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return 0;
  std::uint64_t n = 0;
  for (char ch : v) {
    if (ch < '0' || ch > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With n =
    // 1844674407370955161 a next digit 5 still fits, and 6 returns 0.
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

// Length lines go first and overwrite the previous length, even with the 0 of a malformed value.
// Lines without a colon and unknown names are ignored.
void tomar_cabecera(Cabeceras& c, std::string_view linea) {
  if (auto n = longitud_de_cabecera(linea)) {
    c.longitud = *n;
    return;
  }
  const auto dp = linea.find(':');
  if (dp == std::string_view::npos) return;
  const std::string_view nombre = linea.substr(0, dp);
  const std::string valor(recortar(linea.substr(dp + 1)));
  // A repeated host, origin or content type replaces the earlier one. Cookie lines are joined with
  // "; " instead, the separator valor_cookie splits on, so no cookie is lost.
  if (igual_ascii(nombre, "host")) c.host = valor;
  else if (igual_ascii(nombre, "origin")) c.origin = valor;
  else if (igual_ascii(nombre, "content-type")) c.content_type = valor;
  else if (igual_ascii(nombre, "cookie")) c.cookie = c.cookie ? *c.cookie + "; " + valor : valor;
}

// Takes one line, its line feed included, and moves paso_ when that line ends the head. The
// request line is stored untrimmed; partir_linea later discards the white space around its pieces.
void LectorCabeza::linea(std::string_view l) {
  if (!con_primera_) {
    con_primera_ = true;
    if (!es_utf8_valido(l)) {
      paso_ = Paso::Descartar;
      return;
    }
    primera_ = std::string(l);
    return;
  }
  // A bad header line closes the head but keeps the headers already taken, unlike a bad request
  // line, which discards everything.
  if (!es_utf8_valido(l)) {
    paso_ = Paso::Lista;
    return;
  }
  const std::string_view t = recortar(l);
  if (t.empty()) {
    paso_ = Paso::Lista;
    return;
  }
  // Checked before counting, so the 100th header is accepted and the 101st drops the request.
  if (n_cabeceras_ == kMaxCabeceras) {
    paso_ = Paso::Descartar;
    return;
  }
  ++n_cabeceras_;
  tomar_cabecera(cabeceras_, t);
}

LectorCabeza::Paso LectorCabeza::procesar() {
  while (paso_ == Paso::Falta) {
    const std::size_t lf = pendiente_.find('\n', escaneado_);
    if (lf == std::string::npos) {
      // Remembers how far the search went, so the next bytes don't cause a rescan of a long
      // partial line.
      escaneado_ = pendiente_.size();
      if (pendiente_.size() - ini_ > kMaxLinea) paso_ = con_primera_ ? Paso::Lista : Paso::Descartar;
      break;
    }
    if (lf + 1 - ini_ > kMaxLinea) {
      paso_ = con_primera_ ? Paso::Lista : Paso::Descartar;
      break;
    }
    const std::size_t desde = ini_;
    // Advances before the line is handled: if it ends the head, ini_ already points at the first
    // body byte for tomar_resto.
    ini_ = escaneado_ = lf + 1;
    linea(std::string_view(pendiente_).substr(desde, lf + 1 - desde));
  }
  // Consumed lines are erased only while the head is incomplete, and both indexes shift with them.
  // It waits until after the loop because linea receives a view into this buffer.
  if (paso_ == Paso::Falta && ini_ > 0) {
    pendiente_.erase(0, ini_);
    escaneado_ -= ini_;
    ini_ = 0;
  }
  return paso_;
}

LectorCabeza::Paso LectorCabeza::recibir(std::string_view bytes) {
  if (paso_ != Paso::Falta) return paso_;
  pendiente_.append(bytes);
  return procesar();
}

LectorCabeza::Paso LectorCabeza::fin_de_envio() {
  if (paso_ != Paso::Falta) return paso_;
  // The last bytes without a line feed are one more line.
  if (ini_ < pendiente_.size()) {
    const std::string resto = pendiente_.substr(ini_);
    ini_ = escaneado_ = pendiente_.size();
    linea(resto);
  }
  if (paso_ == Paso::Falta) paso_ = con_primera_ ? Paso::Lista : Paso::Descartar;
  return paso_;
}

std::string LectorCabeza::tomar_resto() {
  std::string r = pendiente_.substr(std::min(ini_, pendiente_.size()));
  pendiente_.clear();
  ini_ = escaneado_ = 0;
  return r;
}

LineaSolicitud partir_linea(std::string_view linea) {
  LineaSolicitud r;
  int pieza = 0;
  std::size_t i = 0;
  // Stops after two pieces, so the protocol version is never read. Missing pieces keep their
  // defaults: "POST" alone yields POST and "/".
  while (i < linea.size() && pieza < 2) {
    while (i < linea.size()) {
      const std::size_t w = espacio_unicode_en(linea, i);
      if (!w) break;
      i += w;
    }
    const std::size_t ini = i;
    while (i < linea.size() && !espacio_unicode_en(linea, i)) ++i;
    if (i == ini) break;
    (pieza == 0 ? r.metodo : r.camino) = std::string(linea.substr(ini, i - ini));
    ++pieza;
  }
  return r;
}

Ruta elegir_ruta(std::string_view metodo, std::string_view camino) {
  if (metodo == "POST" && camino == "/api") return Ruta::Comando;
  // A prefix match, so a query string may follow; the command route above needs the exact path.
  if (metodo == "GET" && camino.size() >= 16 && camino.substr(0, 16) == "/api/raw14_frame") return Ruta::Frame;
  return Ruta::Documento;
}

std::optional<std::string> parametro(std::string_view camino, std::string_view nombre) {
  const auto q = camino.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view resto = camino.substr(q + 1);
  if (auto h = resto.find('#'); h != std::string_view::npos) resto = resto.substr(0, h);
  while (!resto.empty()) {
    const auto amp = resto.find('&');
    const std::string_view par = resto.substr(0, amp);
    const auto eq = par.find('=');
    // Without "=", eq is npos and the whole piece is the name, so "?k" yields an empty value
    // rather than nullopt. The first match wins.
    if (par.substr(0, eq) == nombre)
      return std::string(eq == std::string_view::npos ? std::string_view{} : par.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    resto.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string> valor_cookie(std::string_view cookie, std::string_view nombre) {
  while (!cookie.empty()) {
    const auto pc = cookie.find(';');
    const std::string_view par = recortar(cookie.substr(0, pc));
    const auto eq = par.find('=');
    // Splits at the first "=" only, so a value may itself contain that sign. Pieces without one
    // are skipped.
    if (eq != std::string_view::npos && recortar(par.substr(0, eq)) == nombre)
      return std::string(recortar(par.substr(eq + 1)));
    if (pc == std::string_view::npos) break;
    cookie.remove_prefix(pc + 1);
  }
  return std::nullopt;
}

Veredicto verificar_llamador(const Cabeceras& c, const LineaSolicitud& l, Ruta ruta,
                             std::uint16_t puerto, std::string_view token) {
  const std::string p = std::to_string(puerto);
  // Absent Host or Origin headers pass; present ones must match exactly, port included.
  if (c.host && *c.host != "127.0.0.1:" + p && *c.host != "localhost:" + p) return Veredicto::OrigenAjeno;
  if (c.origin && *c.origin != "http://127.0.0.1:" + p && *c.origin != "http://localhost:" + p)
    return Veredicto::OrigenAjeno;
  bool por_cookie = false, por_k = false;
  if (c.cookie)
    if (auto v = valor_cookie(*c.cookie, kNombreCookie); v && *v == token) por_cookie = true;
  if (auto k = parametro(l.camino, "k"); k && *k == token) por_k = true;
  if (!por_cookie && !por_k) return Veredicto::SinSesion;
  if (ruta == Ruta::Comando) {
    if (!c.content_type) return Veredicto::TipoNoJson;
    std::string_view tipo = *c.content_type;
    // Drops parameters first, so "application/json; charset=utf-8" is accepted.
    tipo = recortar(tipo.substr(0, tipo.find(';')));
    if (!igual_ascii(tipo, "application/json")) return Veredicto::TipoNoJson;
  }
  // When both carry the token the cookie wins, so the session cookie isn't set again.
  return por_k && !por_cookie ? Veredicto::PermitidoConToken : Veredicto::Permitido;
}

// `extra` must hold complete header lines, CR LF included, because the blank line ending the head
// follows it directly.
std::string cabeza_200(Ruta ruta, std::uint64_t longitud, std::string_view extra) {
  std::string h = "HTTP/1.1 200 OK\r\n";
  switch (ruta) {
    case Ruta::Comando: h += "Content-Type: application/json; charset=utf-8\r\n"; break;
    case Ruta::Frame: h += "Content-Type: application/octet-stream\r\n"; break;
    case Ruta::Documento: h += "Content-Type: text/html; charset=utf-8\r\n"; break;
  }
  h += "Content-Length: " + std::to_string(longitud) + "\r\n";
  h += "Cache-Control: no-store\r\nConnection: close\r\n";
  h += extra;
  h += "\r\n";
  return h;
}

std::string_view respuesta_404() {
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string respuesta_rechazo(Veredicto v) {
  // These defaults answer SinSesion; call this only with a refusal, since a permitted verdict
  // would also get them.
  std::string_view estado = "403 Forbidden", cuerpo = textos::kSesionInvalida;
  if (v == Veredicto::OrigenAjeno) cuerpo = textos::kOrigenNoPermitido;
  if (v == Veredicto::TipoNoJson) {
    estado = "415 Unsupported Media Type";
    cuerpo = textos::kTipoNoPermitido;
  }
  std::string r = "HTTP/1.1 ";
  r += estado;
  r += "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(cuerpo.size()) +
       "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  r += cuerpo;
  return r;
}

}  // namespace quill::http
