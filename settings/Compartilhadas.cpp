#include "settings/Compartilhadas.h"

#include <string>

#include "platform/Falha.h"
#include "settings/Armazem.h"
#include "settings/Retrato.h"
#include "text/Numero.h"

namespace quorvelt {

thread_local std::string gFlaCaixinha;
constinit thread_local std::int16_t gParImpCheque = 0;
constinit thread_local std::int16_t gParImpCaixa = 0;
constinit thread_local std::int16_t gParImpLisCheque = 0;
thread_local std::string gComm;
constinit thread_local std::int16_t gSerial = 0;
constinit thread_local std::int16_t gImprCart = 0;
thread_local std::array<std::string, 12> gMeses;

namespace {

std::int16_t InteiroOuPadrao(Armazem& a, const char* secao, const char* chave, const char* padrao) {
  const std::string texto = a.Le(secao, chave, padrao);
  try {
    return ParaInteiro(texto);
  } catch (const Falha&) {
    // A hand-edited or damaged value must not stop the salon from printing.
    return ParaInteiro(padrao);
  }
}

}  // namespace

void PreencheMeses() {
  gMeses = TabelaMeses();
}

Retrato RetratoDoArmazem(Armazem& a) {
  using namespace chave;
  Retrato r;
  r.caixinha = static_cast<TipoCaixinha>(InteiroOuPadrao(a, kImpressora, kCaixinha, "1"));
  r.comm = a.Le(kImpressora, kComm, "9600,n,8,1");
  r.serial = InteiroPar16(LeNumero(a.Le(kSalao, kSerial, ""))).value_or(0);
  r.carteirinha = static_cast<TipoCarteirinha>(InteiroOuPadrao(a, kImpCart, kTipo, "1"));
  r.cheque = static_cast<TipoCheque>(InteiroOuPadrao(a, kImpressora, kCheque, "0"));
  return r;
}

std::string CarregaConfiguracao(Armazem& a) {
  using namespace chave;
  const Retrato r = RetratoDoArmazem(a);
  gParImpCaixa = static_cast<std::int16_t>(r.caixinha);
  gComm = r.comm;
  gSerial = r.serial;
  gImprCart = static_cast<std::int16_t>(r.carteirinha);
  gParImpCheque = static_cast<std::int16_t>(r.cheque);

  // The defaults go back only so the next start finds them, in one save that writes nothing
  // when they are stored already: a store that cannot take them (a read-only profile, a full
  // disk, a lock held elsewhere) must not keep the salon from printing with what was read.
  try {
    a.GravaLote({{kImpressora, kCaixinha, std::to_string(gParImpCaixa)},
                 {kImpressora, kComm, gComm},
                 {kImpCart, kTipo, std::to_string(gImprCart)},
                 {kImpressora, kCheque, std::to_string(gParImpCheque)}});
  } catch (const Falha& f) {
    return f.descricao();
  }
  return {};
}

void GravaConfiguracao(Armazem& a) {
  using namespace chave;
  a.GravaLote({{kSalao, kFlaCaixinha, gFlaCaixinha},
               {kSalao, kSerial, std::to_string(gSerial)},
               {kImpressora, kComm, gComm},
               {kImpressora, kCheque, std::to_string(gParImpCheque)},
               {kImpressora, kCaixinha, std::to_string(gParImpCaixa)},
               {kImpressora, kListaCheque, std::to_string(gParImpLisCheque)},
               {kImpCart, kTipo, std::to_string(gImprCart)}});
}

}  // namespace quorvelt
