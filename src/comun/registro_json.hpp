// Record JSON for files: written in field order with the shortest decimal of each 32-bit
// float; read strictly (missing, repeated and wrongly typed fields are errors that name the
// field, its line and column) from the object form or the array form of a record.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comun/resultado.hpp"

namespace quill::registro {

// ---- Writing ---------------------------------------------------------------------------

// A record to write: keys in insertion order. Floating-point numbers are printed as 32-bit
// floats (shortest decimal that reads back, ".0" on whole numbers: 0.65, 1.0, 1e-07);
// NaN and infinity as null.
using Ordenado = nlohmann::ordered_json;

enum class Forma { Compacta, Bonita };  // Bonita: two-space indent, "clave": valor

std::string escribir(const Ordenado& registro, Forma forma);

// Shortest decimal of a 32-bit float as the record writer prints it ("null" when not finite).
std::string decimal_f32(float x);
// Shortest decimal of a 64-bit float ("null" when not finite); names a number in messages.
std::string decimal_f64(double x);

// True when the record holds a NaN or infinite float anywhere (a writer should refuse it:
// null is not readable back as a number).
bool tiene_no_finito(const Ordenado& registro);

// ---- Reading ---------------------------------------------------------------------------

// A parsed document that keeps key order, repeated keys and where each value starts.
struct Nodo {
  // Declared, not implicit: clang 14 with libstdc++ cannot instantiate pair<string, Nodo>
  // while checking the implicit constructor of a class that holds it.
  Nodo();
  enum class Tipo { Nulo, Booleano, Entero, Natural, Real, Texto, Arreglo, Objeto };
  Tipo tipo = Tipo::Nulo;
  bool booleano = false;
  std::int64_t entero = 0;    // Tipo::Entero (negative or fits in int64)
  std::uint64_t natural = 0;  // Tipo::Natural (non-negative integers)
  double real = 0;            // Tipo::Real; also set for Entero and Natural
  std::string texto;
  std::vector<Nodo> elementos;
  std::vector<std::pair<std::string, Nodo>> miembros;
  std::uint32_t linea = 1, columna = 1;

  bool es_numero() const { return tipo == Tipo::Entero || tipo == Tipo::Natural || tipo == Tipo::Real; }
  // "línea L columna C"
  std::string posicion() const;
};
inline Nodo::Nodo() = default;

inline constexpr int kProfundidadRegistro = 256;

// Parses a whole document: only white space may follow the value; a byte-order mark,
// a NUL byte or nesting beyond the limit are errors.
Resultado<Nodo> leer_documento(std::string_view texto, int profundidad_maxima = kProfundidadRegistro);

// Reads the fields of one record, given in object form (keys not in `campos` skipped, a
// repeated field an error) or in array form (the fields in order; a missing trailing
// element counts as a missing field, surplus elements are an error).
class Campos {
 public:
  static Resultado<Campos> de(const Nodo& nodo, std::span<const std::string_view> campos,
                              std::string_view registro);

  // The field's node, or nullptr when absent.
  const Nodo* buscar(std::string_view campo) const;
  // The field's node, or an error "falta el campo `x` en REGISTRO (línea…)".
  Resultado<const Nodo*> requerido(std::string_view campo) const;

  Resultado<float> f32(std::string_view campo) const;
  Resultado<double> f64(std::string_view campo) const;
  Resultado<std::int64_t> i64(std::string_view campo) const;
  Resultado<std::uint64_t> u64(std::string_view campo) const;
  Resultado<bool> booleano(std::string_view campo) const;
  Resultado<std::string> texto(std::string_view campo) const;
  // Fixed-length list of numbers ([f32; N]).
  Resultado<std::vector<float>> f32s(std::string_view campo, std::size_t n) const;

  // Same readers with a default for an absent field (a present field of the wrong type is
  // still an error).
  Resultado<float> f32_o(std::string_view campo, float defecto) const;
  Resultado<bool> booleano_o(std::string_view campo, bool defecto) const;
  Resultado<std::string> texto_o(std::string_view campo, std::string defecto) const;

  const Nodo& nodo() const { return *nodo_; }
  std::string_view registro() const { return registro_; }

 private:
  const Nodo* nodo_ = nullptr;
  std::string registro_;
  std::vector<std::pair<std::string_view, const Nodo*>> valores_;
};

// Typed conversions of a single node, with errors naming `que` and the node's position.
// como_f32 refuses a number beyond the 32-bit float range (f32_comprobado).
Resultado<float> como_f32(const Nodo& n, std::string_view que);
Resultado<double> como_f64(const Nodo& n, std::string_view que);
Resultado<std::string> como_texto(const Nodo& n, std::string_view que);
Resultado<bool> como_booleano(const Nodo& n, std::string_view que);
Resultado<std::uint64_t> como_u64(const Nodo& n, std::string_view que);
Resultado<std::int64_t> como_i64(const Nodo& n, std::string_view que);

// Converts a node into a value tree (repeated keys: last wins; keys sorted).
nlohmann::json a_valor(const Nodo& n);

}  // namespace quill::registro
