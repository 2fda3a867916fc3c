// Fuzz target for the loopback server's request head: the bytes are split into lines as the
// server reads them (request line, then header lines up to the first blank one) and go
// through the same pure functions; results must stay within what the server relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comun/texto.hpp"
#include "main/solicitud_http.hpp"

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

constexpr std::uint16_t kPuerto = 41234;
constexpr std::string_view kToken = "t0k3n";

bool es_blanco_ascii(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
// What a header line loses at its ends: space and tab, and its CR LF.
bool es_recortable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `parte` lies inside `todo` (a view, not a copy).
bool dentro(std::string_view parte, std::string_view todo) {
  return parte.data() >= todo.data() && parte.data() + parte.size() <= todo.data() + todo.size();
}

void revisar_recorte(std::string_view linea) {
  const std::string_view t = quill::http::recortar(linea);
  exigir(dentro(t, linea));
  if (!t.empty()) exigir(!es_recortable(t.front()) && !es_recortable(t.back()));
  if (t.empty()) for (char c : linea) exigir(es_recortable(c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::http;
  const std::string_view todo(reinterpret_cast<const char*>(datos), largo);

  std::size_t pos = 0;
  auto siguiente = [&](std::string_view& linea) {
    if (pos >= todo.size()) return false;
    const std::size_t lf = todo.find('\n', pos);
    const std::size_t fin = lf == std::string_view::npos ? todo.size() : lf + 1;
    linea = todo.substr(pos, fin - pos);
    pos = fin;
    return true;
  };

  std::string_view primera;
  if (!siguiente(primera)) return 0;
  revisar_recorte(primera);

  Cabeceras cab;
  std::string_view l;
  for (std::size_t i = 0; i < kMaxCabeceras && siguiente(l); ++i) {
    revisar_recorte(l);
    const std::string_view t = recortar(l);
    if (t.empty()) break;
    if (auto n = longitud_de_cabecera(t)) {
      exigir(t.size() >= 15 && t[14] == ':');
      exigir(quill::igual_sin_mayusculas_ascii(t.substr(0, 14), "content-length"));
    }
    tomar_cabecera(cab, t);
  }

  const LineaSolicitud sol = partir_linea(primera);
  exigir(!sol.metodo.empty() && !sol.camino.empty());
  for (char c : sol.metodo + sol.camino) exigir(!es_blanco_ascii(c));

  const Ruta ruta = elegir_ruta(sol.metodo, sol.camino);
  if (ruta == Ruta::Comando) exigir(sol.metodo == "POST" && sol.camino == "/api");
  if (ruta == Ruta::Frame) exigir(sol.metodo == "GET" && sol.camino.starts_with("/api/raw14_frame"));

  for (std::string_view nombre : {std::string_view("k"), std::string_view("serie")})
    if (auto v = parametro(sol.camino, nombre)) {
      exigir(sol.camino.find('?') != std::string::npos);
      exigir(v->size() < sol.camino.size());
    }
  if (cab.cookie)
    if (auto v = valor_cookie(*cab.cookie, kNombreCookie)) exigir(v->size() < cab.cookie->size());

  const Veredicto ver = verificar_llamador(cab, sol, ruta, kPuerto, kToken);
  if (ver == Veredicto::Permitido || ver == Veredicto::PermitidoConToken) {
    const std::string p = std::to_string(kPuerto);
    exigir(!cab.host || *cab.host == "127.0.0.1:" + p || *cab.host == "localhost:" + p);
    exigir(!cab.origin || *cab.origin == "http://127.0.0.1:" + p || *cab.origin == "http://localhost:" + p);
    if (ruta == Ruta::Comando) exigir(cab.content_type.has_value());
    exigir(cabeza_200(ruta, cab.longitud).ends_with("\r\n\r\n"));
  } else {
    exigir(respuesta_rechazo(ver).starts_with("HTTP/1.1 4"));
  }
  return 0;
}
