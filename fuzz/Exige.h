#pragma once
// A broken invariant stops the fuzzer right there, with the input that broke it.

#include <cstdlib>

inline void Exige(bool ok) {
  if (!ok) std::abort();
}
