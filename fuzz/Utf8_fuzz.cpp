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
  const std::string limpo = SemControles(s);
  for (std::size_t i = 0; i < limpo.size(); ++i) {
    const auto c = static_cast<unsigned char>(limpo[i]);
    if (c < 0x20 || c == 0x7F) std::abort();
    // No C1 control (C2 80..C2 9F) is left, nor made of the bytes around a removed one.
    if (c >= 0x80 && c <= 0x9F && i > 0 && static_cast<unsigned char>(limpo[i - 1]) == 0xC2)
      std::abort();
  }
  if (Comprimento(Maiusculas(s)) != n) std::abort();
  const std::string v = Valido(s);
  if (Valido(v) != v) std::abort();
  (void)SemBrancos(s);
  return 0;
}
