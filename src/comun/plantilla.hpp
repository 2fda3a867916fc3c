// Message templates: each "{}" filled with the next argument, in order.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>

namespace quill {

namespace detalle_plantilla {
inline std::string a_texto(std::string_view s) { return std::string(s); }
inline std::string a_texto(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string a_texto(const std::string& s) { return s; }
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
std::string a_texto(T v) {
  return std::to_string(v);
}
}  // namespace detalle_plantilla

// Replaces each "{}" of `plantilla` with the next argument, in order; braces inside the
// arguments stay as they are, and "{}" beyond the arguments are kept.
template <class... A>
std::string rellenar(std::string_view plantilla, const A&... args) {
  using detalle_plantilla::a_texto;
  std::string valores[] = {a_texto(args)..., std::string()};
  std::string r;
  std::size_t i = 0, n = 0;
  while (i < plantilla.size()) {
    if (plantilla.compare(i, 2, "{}") == 0 && n < sizeof...(A)) {
      r += valores[n++];
      i += 2;
    } else {
      r += plantilla[i++];
    }
  }
  return r;
}

}  // namespace quill
