// What every transport shares: the receive buffer a port keeps, and the one wait until a device
// has taken everything.

#include "adapters/ports/Transporte.h"

#include <algorithm>

namespace quorvelt {

void BufferRecepcao::Junta(std::string_view bytes) {
  const std::size_t cabe = dados.size() < tamanho ? tamanho - dados.size() : 0;
  const std::size_t n = std::min(cabe, bytes.size());
  dados.append(bytes.data(), n);
  perdidos += bytes.size() - n;
}

bool Esvazia(const std::function<std::size_t()>& passo,
             const std::function<void(std::chrono::milliseconds)>& espera,
             std::chrono::milliseconds limite) {
  using Clock = std::chrono::steady_clock;
  std::size_t anterior = passo();
  auto desde = Clock::now();
  while (anterior > 0) {
    const auto resta =
        limite - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - desde);
    if (resta.count() <= 0) return false;
    espera(resta);
    const std::size_t agora = passo();
    if (agora < anterior) desde = Clock::now();
    anterior = agora;
  }
  return true;
}

}  // namespace quorvelt
