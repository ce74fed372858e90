#include "control/ModPrint.h"

#include "jobs/Carteirinha.h"
#include "jobs/Cheque.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "settings/Retrato.h"

namespace quorvelt {

namespace {

// A print method never lets a failure reach the host: it answers False.
template <class F>
bool Protegido(const ModPrint& c, F&& f) {
  if (!c.NaThreadDeCriacao()) return false;
  try {
    return f();
  } catch (...) {
    return false;
  }
}

}  // namespace

ModPrint::ModPrint() : ModPrint(PlataformaPadrao()) {}

ModPrint::ModPrint(Plataforma& plataforma) : p_(plataforma) {
  comm1_ = p_.NovaSerial();
  Inicia();
}

ModPrint::~ModPrint() = default;

void ModPrint::Inicia() {
  using namespace chave;
  // Nobody to answer the tip-slip question: the question is still shown, and the start-up
  // stops there, before the store is touched.
  std::string resposta;
  if (p_.armazem.Le(kSalao, kFlaCaixinha, "").empty() && !p_.operador.PodePerguntar()) {
    resposta = p_.operador.Pergunta("Emite impressão de caixinha ?") ? "S" : "N";
  }
  PreencheMeses();
  CarregaConfiguracao(p_.armazem);
  gFlaCaixinha = p_.armazem.Le(kSalao, kFlaCaixinha, "");
  if (gFlaCaixinha.empty()) {
    if (resposta.empty())
      resposta = p_.operador.Pergunta("Emite impressão de caixinha ?") ? "S" : "N";
    gFlaCaixinha = resposta;
    try {
      p_.armazem.Grava(kSalao, kFlaCaixinha, gFlaCaixinha);
    } catch (const Falha&) {
      // The answer holds for this run; a store that cannot keep it asks again next start.
    }
  }
}

bool ModPrint::mActive() {
  return NaThreadDeCriacao();
}

void ModPrint::AbreParametro() {
  if (!NaThreadDeCriacao()) throw Falha(erro::kOutraThread, erro::Mensagem(erro::kOutraThread));
  p_.dialogo.Abre();
}

bool ModPrint::mSubImpCaixinha() {
  return NaThreadDeCriacao() && gFlaCaixinha == "S";
}

// Each print method hands its job the shared settings as they are at that call, so a change
// saved in the dialog applies from the next call, also in the middle of a batch.
bool ModPrint::mSubImpCaixinha_inicia() {
  return Protegido(*this, [&] { return CaixinhaInicia(p_, RetratoAtual(), caixinha_); });
}

bool ModPrint::mSubImpCaixinha_print(const std::string& vNomeSalao, const std::string& vCodDempio,
                                     const std::string& vValor, const std::string& vProf) {
  return Protegido(*this, [&] {
    return CaixinhaImprime(p_, RetratoAtual(), caixinha_, vNomeSalao, vCodDempio, vValor, vProf);
  });
}

bool ModPrint::mSubImpCaixinha_finaliza() {
  return Protegido(*this, [&] { return CaixinhaFinaliza(p_, RetratoAtual(), *comm1_, caixinha_); });
}

bool ModPrint::mSubImprimeCarteirinha(const std::string& vCodigo, const std::string& vNome) {
  return Protegido(*this, [&] { return ImprimeCarteirinha(p_, RetratoAtual(), vCodigo, vNome); });
}

bool ModPrint::mSubImprimeCheque(const std::string& vValor, const std::string& vtxtData,
                                 const std::string& vNumCheque, const std::string& gRazaoSocSalao) {
  return Protegido(*this, [&] {
    return ImprimeCheque(p_, RetratoAtual(), *comm1_, vValor, vtxtData, vNumCheque, gRazaoSocSalao);
  });
}

}  // namespace quorvelt
