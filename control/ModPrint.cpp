#include "control/ModPrint.h"

#include <chrono>
#include <memory>
#include <thread>

#include "devices/ConsultaEstado.h"
#include "jobs/Carteirinha.h"
#include "jobs/Cheque.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "settings/Retrato.h"
#include "text/Utf8.h"

#ifndef QUORVELT_VERSAO_BIBLIOTECA
#error "QUORVELT_VERSAO_BIBLIOTECA is set by the build"
#endif

namespace quorvelt {

struct ModPrint::Estado {
  explicit Estado(Plataforma& plataforma);
  void Inicia();

  // A control belongs to the thread that created it: its platform and shared settings are
  // that thread's own.
  std::thread::id dono = std::this_thread::get_id();
  Plataforma& p;
  std::unique_ptr<PortaSerial> comm1;
  EstadoCaixinha caixinha;
};

namespace {

thread_local OperadorHost* gOperadorHost = nullptr;

// A print method never lets a failure reach the host: it answers False, and the reason stays
// for the host to read. A job notes its own reason; one it did not foresee is noted here.
// Called from a thread other than its creator's, a control touches nothing and says why.
bool NaThreadDoDono(std::thread::id dono) {
  if (std::this_thread::get_id() == dono) return true;
  erro::Anota(erro::kOutraThread, erro::Mensagem(erro::kOutraThread));
  return false;
}

template <class F>
bool Protegido(std::thread::id dono, F&& f) {
  erro::Limpa();
  if (!NaThreadDoDono(dono)) return false;
  try {
    const bool r = f();
    if (!r && erro::Ultimo().numero == 0)
      erro::Anota(erro::kInterno, erro::Mensagem(erro::kInterno));
    return r;
  } catch (...) {
    erro::AnotaExcecao();
    return false;
  }
}

// The call's snapshot with the store's "Estado" settings of the devices it may use: whether the
// serial port's or LPT1's printer is asked its state, and how long a document on the print
// server is followed. Each is read only where the call may send there.
struct Usa {
  bool serial = false, lpt1 = false, servidor = false;
};
Retrato ComEstado(Plataforma& p, Retrato r, Usa usa) {
  if (usa.serial && r.serial >= 1 && r.serial <= 4) {
    r.escposSerial = FalaEscPos(p.armazem, "COM" + std::to_string(r.serial));
  }
  if (usa.lpt1) r.escposLpt1 = FalaEscPos(p.armazem, "LPT1");
  if (usa.servidor) {
    r.esperaCups = EsperaCups(p.armazem);
    p.impressoras.AcompanhaSaida(std::chrono::seconds(r.esperaCups));
  }
  return r;
}

}  // namespace

// The start-up's failure reaches the host as it is, with its reason noted for UltimoErro.
ModPrint::Estado::Estado(Plataforma& plataforma) : p(plataforma) {
  erro::Limpa();
  try {
    comm1 = p.NovaSerial();
    Inicia();
  } catch (...) {
    erro::AnotaExcecao();
    throw;
  }
}

void ModPrint::Estado::Inicia() {
  using namespace chave;
  // Nobody to answer the tip-slip question: the question is still shown, and the start-up
  // stops there, before the store is touched.
  std::string resposta;
  if (p.armazem.Le(kSalao, kFlaCaixinha, "").empty() && !p.operador.PodePerguntar()) {
    resposta = p.operador.Pergunta("Emite impressão de caixinha ?") ? "S" : "N";
  }
  PreencheMeses();
  CarregaConfiguracao(p.armazem);
  gFlaCaixinha = p.armazem.Le(kSalao, kFlaCaixinha, "");
  if (gFlaCaixinha.empty()) {
    if (resposta.empty())
      resposta = p.operador.Pergunta("Emite impressão de caixinha ?") ? "S" : "N";
    gFlaCaixinha = resposta;
    try {
      p.armazem.Grava(kSalao, kFlaCaixinha, gFlaCaixinha);
    } catch (const Falha&) {
      // The answer holds for this run; a store that cannot keep it asks again next start.
    }
  }
}

ModPrint ModPrintInterno::Cria(Plataforma& plataforma) {
  return ModPrint(new ModPrint::Estado(plataforma));
}

const EstadoCaixinha& ModPrintInterno::Caixinha(const ModPrint& controle) {
  return controle.estado_->caixinha;
}

PortaSerial& ModPrintInterno::Comm1(ModPrint& controle) {
  return *controle.estado_->comm1;
}

ModPrint::ModPrint() : ModPrint(new Estado(PlataformaPadrao())) {}

ModPrint::~ModPrint() {
  delete estado_;
}

bool ModPrint::mActive() {
  erro::Limpa();
  return NaThreadDoDono(estado_->dono);
}

void ModPrint::AbreParametro() {
  erro::Limpa();
  if (!NaThreadDoDono(estado_->dono)) {
    throw Falha(erro::kOutraThread, erro::Mensagem(erro::kOutraThread));
  }
  try {
    estado_->p.dialogo.Abre();
  } catch (...) {
    erro::AnotaExcecao();
    throw;
  }
}

bool ModPrint::mSubImpCaixinha() {
  erro::Limpa();
  return NaThreadDoDono(estado_->dono) && gFlaCaixinha == "S";
}

// Each print method hands its job the shared settings as they are at that call, so a change
// saved in the dialog applies from the next call, also in the middle of a batch.
bool ModPrint::mSubImpCaixinha_inicia() {
  Estado& e = *estado_;
  return Protegido(e.dono, [&] { return CaixinhaInicia(e.p, RetratoAtual(), e.caixinha); });
}

bool ModPrint::mSubImpCaixinha_print(const std::string& vNomeSalao, const std::string& vCodDempio,
                                     const std::string& vValor, const std::string& vProf) {
  Estado& e = *estado_;
  return Protegido(e.dono, [&] {
    return CaixinhaImprime(e.p, RetratoAtual(), e.caixinha, vNomeSalao, vCodDempio, vValor, vProf);
  });
}

bool ModPrint::mSubImpCaixinha_finaliza() {
  Estado& e = *estado_;
  return Protegido(e.dono, [&] {
    Retrato r = RetratoAtual();
    r = ComEstado(e.p, r,
                  {r.caixinha == TipoCaixinha::Serial, false, r.caixinha == TipoCaixinha::Epson});
    return CaixinhaFinaliza(e.p, r, *e.comm1, e.caixinha);
  });
}

bool ModPrint::mSubImprimeCarteirinha(const std::string& vCodigo, const std::string& vNome) {
  Estado& e = *estado_;
  return Protegido(e.dono, [&] {
    Retrato r = RetratoAtual();
    const bool ppla = r.carteirinha == TipoCarteirinha::Ppla;
    r = ComEstado(e.p, r, {false, ppla, !ppla});
    return ImprimeCarteirinha(e.p, r, vCodigo, vNome);
  });
}

bool ModPrint::mSubImprimeCheque(const std::string& vValor, const std::string& vtxtData,
                                 const std::string& vNumCheque, const std::string& gRazaoSocSalao) {
  Estado& e = *estado_;
  return Protegido(e.dono, [&] {
    Retrato r = RetratoAtual();
    r = ComEstado(e.p, r, {r.cheque == TipoCheque::Serial, false, r.cheque == TipoCheque::ImpChq});
    return ImprimeCheque(e.p, r, *e.comm1, vValor, vtxtData, vNumCheque, gRazaoSocSalao);
  });
}

OperadorHost::~OperadorHost() = default;

void DefineOperador(OperadorHost* operador) {
  gOperadorHost = operador;
}

OperadorHost* OperadorDaThread() {
  return gOperadorHost;
}

Erro UltimoErro() {
  const erro::Motivo& m = erro::Ultimo();
  return {m.numero, utf8::Valido(utf8::SemControles(m.texto))};
}

const char* Versao() {
  return QUORVELT_VERSAO_BIBLIOTECA;
}

}  // namespace quorvelt
