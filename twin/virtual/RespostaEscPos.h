#pragma once
// The ESC/POS printer's side of the real-time status: the answer byte to DLE EOT n for a state
// of the paper and the cover, as devices/EscPos.h names its bits. The virtual printer and the
// tests' printers answer with it, so the decoder is held to the same bytes everywhere.

#include <cstdint>
#include <optional>

#include "devices/EscPos.h"

namespace quorvelt::escpos {

struct EstadoAparelho {
  bool semPapel = false;       // the roll is out: printing stopped
  bool papelAcabando = false;  // the roll is near its end: printing goes on
  bool tampaAberta = false;    // the cover is open: printing stopped
};

// The answer to DLE EOT n; nothing for an n the language does not define. A printer out of
// paper also reads near end on its sensor; one stopped (out of paper, cover open) is off line.
constexpr std::optional<std::uint8_t> Resposta(const EstadoAparelho& e, std::uint8_t n) {
  const bool parada = e.semPapel || e.tampaAberta;
  std::uint8_t b = kBitsFixos;
  switch (n) {
    case kEstadoImpressora:
      if (parada) b |= kForaDeLinha;
      return b;
    case kEstadoOffline:
      if (e.tampaAberta) b |= kTampaAberta;
      if (e.semPapel) b |= kParouSemPapel;
      return b;
    case kEstadoErros:
      return b;
    case kEstadoPapel:
      if (e.semPapel || e.papelAcabando) b |= kPapelAcabando;
      if (e.semPapel) b |= kSemPapel;
      return b;
    default:
      return std::nullopt;
  }
}

}  // namespace quorvelt::escpos
