// Any bytes read as ESC/POS check printer commands: the reading ends with bounded pictures and
// warnings.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/Previas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  ExigeLeitura(bytes, quorvelt::previa::LeEscPos(bytes));
  return 0;
}
