// Host texts of any bytes (invalid UTF-8 included) through the character helpers that every
// device stream uses.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvelt::utf8;
  const std::string s(reinterpret_cast<const char*>(data), size);
  const std::size_t n = Comprimento(s);
  const std::size_t k = size ? data[0] % 64 : 0;
  if (Comprimento(Prefixo(s, k)) != std::min(k, n)) std::abort();
  if (Prefixo(s, k) + Trecho(s, k, n) != s) std::abort();
  if (ParaCp1252(s).size() != n) std::abort();
  for (unsigned char c : SemControles(s)) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  if (Comprimento(Maiusculas(s)) != n) std::abort();
  const std::string v = Valido(s);
  if (Valido(v) != v) std::abort();
  (void)SemBrancos(s);
  return 0;
}
