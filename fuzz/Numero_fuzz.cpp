// Host amounts and stored numbers: reading, rounding and formatting any text, and the
// whole-number conversion of stored texts.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Erros.h"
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
    // The four places of any length of digits are those of the currency value.
    const Decimal q = ArredondaQuatro(d), v = DeMoeda(*m);
    if (q.negativo != v.negativo || q.inteiro != v.inteiro || q.fracao != v.fracao) std::abort();
  }
  // A stored whole number: blanks around it change nothing, a value read gives itself back
  // through its own text, and without an exponent it is the numeric prefix rounded.
  std::optional<std::int16_t> inteiro;
  int falha = 0;
  try {
    inteiro = ParaInteiro(texto);
  } catch (const Falha& e) {
    falha = e.numero();
    if (falha != erro::kIncompativel && falha != erro::kEstouro) std::abort();
  }
  try {
    if (ParaInteiro(" \t" + std::string(texto) + "\t ") != inteiro) std::abort();
  } catch (const Falha& e) {
    if (e.numero() != falha) std::abort();
  }
  if (inteiro) {
    if (ParaInteiro(std::to_string(*inteiro)) != *inteiro) std::abort();
    if (texto.find_first_of("eE") == std::string_view::npos && InteiroPar16(d) != inteiro)
      std::abort();
  }
  return 0;
}
