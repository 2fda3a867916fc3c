// An allocator whose resize leaves new elements uninitialised, for large buffers that are
// written in full before they are read (a zero fill would touch every page first, on one thread).
#pragma once
#include <memory>
#include <new>
#include <utility>

namespace quill {

// resize(n) default-initialises (no zero fill for numbers); assign(n, 0) still zero-fills.
template <class T>
struct SinInicializar : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = SinInicializar<U>;
  };
  SinInicializar() = default;
  template <class U>
  SinInicializar(const SinInicializar<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

}  // namespace quill
