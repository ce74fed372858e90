#pragma once
// A broken invariant stops the fuzzer right there, with the input that broke it and the line
// of the invariant.

#include <cstdio>
#include <cstdlib>

inline void Exige(bool ok, const char* arquivo = __builtin_FILE(), int linha = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "Exige falhou: %s:%d\n", arquivo, linha);
  std::abort();
}
