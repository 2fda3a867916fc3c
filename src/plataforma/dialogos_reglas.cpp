// Pure rules of the dialogs: the three requests, filter matching and the Save name.
#include <algorithm>

#include "comun/plantilla.hpp"
#include "comun/texto.hpp"
#include "plataforma/dialogos.hpp"

namespace quill::plataforma {

namespace {

// Cuts a UTF-8 text to at most `n` characters, never inside a character.
std::string cortar_caracteres(std::string_view s, std::size_t n) {
  // Counts characters by their first byte and stops at the start of character n+1. For "añb" and n
  // = 2 it stops at the b, index 3, and keeps the three bytes of "añ".
  std::size_t caracteres = 0, i = 0;
  for (; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character: they are kept with it and not counted.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (caracteres == n) break;
    ++caracteres;
  }
  return std::string(s.substr(0, i));
}

// Iterative glob over code units of already case-folded texts.
bool glob(std::string_view n, std::string_view p) {
  // `estrella` is the last * met and `marca` the position in the name where the text after it is
  // being tried. On a mismatch the * swallows one more unit and matching resumes behind it. With
  // "x.a.nef" and "*.nef", the first dot matches but a is not n, so `marca` moves on until the
  // second dot fits.
  std::size_t i = 0, j = 0, estrella = std::string_view::npos, marca = 0;
  while (i < n.size()) {
    if (j < p.size() && (p[j] == '?' || p[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      estrella = j++;
      marca = i;
    } else if (estrella != std::string_view::npos) {
      j = estrella + 1;
      i = ++marca;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  // The name is used up, so what remains of the pattern may only be stars, which match nothing.
  return j == p.size();
}

}  // namespace

std::vector<std::string> separar_patrones(std::string_view lista) {
  std::vector<std::string> r;
  std::size_t desde = 0;
  while (desde <= lista.size()) {
    const std::size_t fin = std::min(lista.find(';', desde), lista.size());
    // Empty pieces are dropped: "a;;b" gives two patterns, and an empty list gives none.
    if (fin > desde) r.emplace_back(lista.substr(desde, fin - desde));
    desde = fin + 1;
  }
  return r;
}

bool coincide_patron(std::string_view nombre, std::string_view patron) {
  // Needed apart from glob, which would demand a dot and so reject a name such as LEEME.
  if (patron == "*.*" || patron == "*") return true;
  return glob(a_minusculas(nombre), a_minusculas(patron));
}

bool coincide_filtro(std::string_view nombre, const FiltroDialogo& f) {
  // A filter without patterns matches no name.
  return std::any_of(f.patrones.begin(), f.patrones.end(),
                     [&](const std::string& p) { return coincide_patron(nombre, p); });
}

std::string nombre_guardado(std::string_view escrito, std::string_view ext) {
  std::string r(escrito);
  if (ext.empty()) return r;
  const std::size_t barra = r.rfind('/');
  // Only the part after the last slash is examined, so a dot in a folder name does not count as an
  // extension.
  const std::string_view nombre =
      std::string_view(r).substr(barra == std::string::npos ? 0 : barra + 1);
  const std::size_t punto = nombre.rfind('.');
  // A dot counts only with text on both sides. With ext "png", "foto.jpg" stays as it is, while
  // "foto" and "foto." both become "foto.png" and ".foto" becomes ".foto.png".
  const bool tiene_extension = punto != std::string_view::npos && punto > 0 && punto + 1 < nombre.size();
  if (!tiene_extension) {
    if (!nombre.empty() && nombre.back() == '.') r.pop_back();
    r += '.';
    r += ext;
  }
  return r;
}

PeticionDialogo peticion_abrir() {
  PeticionDialogo p;
  p.tipo = TipoDialogo::Abrir;
  p.titulo = textos_dialogo::kTituloAbrir;
  // The patterns reach further than the label shows: orf, rw2, jpeg and tiff match too.
  p.filtros = {{std::string(textos_dialogo::kFiltroFotos), separar_patrones(textos_dialogo::kPatronesFotos)},
               {std::string(textos_dialogo::kFiltroTodos), {"*.*"}}};
  return p;
}

PeticionDialogo peticion_carpeta(std::string titulo) {
  PeticionDialogo p;
  p.tipo = TipoDialogo::Carpeta;
  p.titulo = std::move(titulo);
  return p;
}

PeticionDialogo peticion_guardar(std::string_view nombre, std::string_view formato) {
  const std::string ext = ascii_minusculas(formato);
  PeticionDialogo p;
  p.tipo = TipoDialogo::Guardar;
  p.titulo = textos_dialogo::kTituloGuardar;
  // The limit covers name, dot and extension together.
  p.nombre_inicial = cortar_caracteres(std::string(nombre) + "." + ext, kMaxCaracteresNombre);
  p.filtros = {{rellenar(textos_dialogo::kFiltroImagen, ext), {"*." + ext}},
               {std::string(textos_dialogo::kFiltroTodosCorto), {"*.*"}}};
  p.extension_defecto = ext;
  return p;
}

namespace {
std::optional<std::filesystem::path> como_ruta(std::optional<std::string> r) {
  // Cancelled and empty answers become the same nullopt, so callers of the three dialogs have one
  // case to check.
  if (!r || r->empty()) return std::nullopt;
  return std::filesystem::path(std::move(*r));
}
}  // namespace

std::optional<std::filesystem::path> dialogo_abrir() { return como_ruta(mostrar_dialogo(peticion_abrir())); }

std::optional<std::filesystem::path> elegir_carpeta(std::string titulo) {
  return como_ruta(mostrar_dialogo(peticion_carpeta(std::move(titulo))));
}

std::optional<std::filesystem::path> dialogo_guardar(std::string_view nombre, std::string_view formato) {
  return como_ruta(mostrar_dialogo(peticion_guardar(nombre, formato)));
}

}  // namespace quill::plataforma
