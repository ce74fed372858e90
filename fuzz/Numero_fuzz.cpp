// Host amounts and stored numbers: reading, rounding and formatting any text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Falha.h"
#include "text/Numero.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  using namespace quorvelt;
  const Decimal d = LeNumero(texto);
  (void)ParaDouble(d);
  (void)InteiroPar16(d);
  const std::string f = FormataValor(d, ".", ",");
  for (char c : f) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-')) std::abort();
  }
  if (f.size() < 4 || f[f.size() - 3] != ',') std::abort();
  if (const auto m = ParaMoeda(d)) {
    // The currency value read back rounds to the same centavos.
    if (FormataValor(DeMoeda(*m), ".", ",") !=
        FormataValor(ArredondaCentavos(DeMoeda(*m)), ".", ","))
      std::abort();
  }
  try {
    (void)ParaInteiro(texto);
  } catch (const Falha&) {
  }
  return 0;
}
