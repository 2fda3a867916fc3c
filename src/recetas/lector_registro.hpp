// Strict reading of one record from a parsed node: object form (members in any order,
// unknown keys skipped, a repeated known key an error) or array form (the fields in order).
// Error texts follow the JSON reader's wording ("missing field `x`", "duplicate field `x`",
// "invalid type: …, expected …", "invalid length …", "trailing characters"), with
// " at line L column C" when the node came from text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comun/registro_json.hpp"
#include "comun/resultado.hpp"

// Assigns the value of a Resultado to `destino`, or returns its error from the enclosing
// function (which returns a Resultado).
#define QUILL_PROBAR(destino, expr)      \
  do {                                   \
    auto _r = (expr);                    \
    if (!_r) return Error{_r.error()};   \
    destino = std::move(*_r);            \
  } while (0)

namespace quill::recetas {

// Nesting limit of the record readers (unknown members included).
inline constexpr int kProfundidadRecetas = 128;

// Where a node came from: text carries positions; a parsed value does not.
enum class Origen { Texto, Valor };

// Describes the value met, for "invalid type" messages: `integer \`5\``, `null`, ….
std::string describir(const registro::Nodo& n);

// " at line L column C" for text, empty for values.
std::string en(const registro::Nodo& n, Origen o);

Error tipo_invalido(const registro::Nodo& n, std::string_view esperado, Origen o);

// The fields of one record, indexed like `campos`; nullptr for an absent one.
struct CamposLeidos {
  std::vector<const registro::Nodo*> v;
  const registro::Nodo* operator[](std::size_t i) const { return v[i]; }
};

// `opcional_tras`: in the array form, an array that ends right after this field index
// leaves the next field absent (it then takes its default); -1 for none.
// Objects: every field except `opcional` indices must be present.
Resultado<CamposLeidos> leer_campos(const registro::Nodo& n, std::span<const std::string_view> campos,
                                    std::string_view esperado, Origen o,
                                    std::span<const std::size_t> opcionales = {});

Resultado<float> leer_f32(const registro::Nodo& n, Origen o);
// A non-negative integer written without fraction or exponent, at most `maximo`; `esperado`
// names the type in messages ("u8"). Out of range (negative included): "invalid value".
Resultado<std::uint64_t> leer_natural(const registro::Nodo& n, std::uint64_t maximo, std::string_view esperado,
                                      Origen o);
Resultado<std::string> leer_texto(const registro::Nodo& n, Origen o);
Resultado<bool> leer_bool(const registro::Nodo& n, Origen o);
// Exactly `n` numbers.
Resultado<std::vector<float>> leer_f32s(const registro::Nodo& a, std::size_t n, Origen o);

// A parsed value as a node (positions left at 1:1).
registro::Nodo nodo_desde_valor(const nlohmann::json& v);

}  // namespace quill::recetas
