#include "settings/Retrato.h"

#include "settings/Compartilhadas.h"

namespace quorvelt {

const std::array<std::string, 12>& TabelaMeses() {
  static const std::array<std::string, 12> meses{
      "    JANEIRO    ", "   FEVEREIRO   ", "     MARCO     ", "     ABRIL     ",
      "     MAIO      ", "    JUNHO      ", "    JULHO      ", "    AGOSTO     ",
      "   SETEMBRO    ", "    OUTUBRO    ", "   NOVEMBRO    ", "   DEZEMBRO    "};
  return meses;
}

Retrato RetratoAtual() {
  return {static_cast<TipoCaixinha>(gParImpCaixa),
          static_cast<TipoCheque>(gParImpCheque),
          static_cast<TipoCarteirinha>(gImprCart),
          gComm,
          gSerial,
          gMeses};
}

}  // namespace quorvelt
