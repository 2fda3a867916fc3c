// Internal helpers of the codec layer (not part of its interface).
#pragma once
#include <string>
#include <utility>

#include "comun/plantilla.hpp"

namespace quill::codec::detalle {

using quill::rellenar;

// Runs a release function at scope exit.
template <class F>
class AlSalir {
 public:
  explicit AlSalir(F f) : f_(std::move(f)) {}
  ~AlSalir() { f_(); }
  AlSalir(const AlSalir&) = delete;
  AlSalir& operator=(const AlSalir&) = delete;

 private:
  F f_;
};

}  // namespace quill::codec::detalle
