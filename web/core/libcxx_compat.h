// What C++20 library parts the core uses and emscripten 3.1.6's libc++ (LLVM 14) lacks,
// given to every file of the web build (-include) so that the core compiles as it is.
#pragma once

#include <memory>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {

// Arrays whose elements are left uninitialised, as new T[n] leaves them.
template <class T>
  requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}

}  // namespace std
#endif
