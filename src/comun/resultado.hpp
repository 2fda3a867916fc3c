// Result of an operation: a value, or a Spanish error text.
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace quill {

struct Error {
  std::string texto;
};

inline Error error(std::string texto) { return Error{std::move(texto)}; }

template <class T>
class [[nodiscard]] Resultado {
 public:
  // Both constructors are implicit, so a function can return a plain T or `error(...)` directly.
  Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  Resultado(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Requires ok(): std::get throws std::bad_variant_access when an error is held.
  T& valor() & { return std::get<0>(v_); }
  const T& valor() const& { return std::get<0>(v_); }
  // On an expiring result the value comes out as an rvalue, so the caller can move it instead of
  // copying.
  T&& valor() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return valor(); }
  const T& operator*() const& { return valor(); }
  // Requires a failure, since std::get<1> throws on a success.
  const std::string& error() const { return std::get<1>(v_).texto; }

 private:
  std::variant<T, Error> v_;
};

// Success without a value.
struct Nada {};
using Estado = Resultado<Nada>;
inline Estado exito() { return Nada{}; }

}  // namespace quill
