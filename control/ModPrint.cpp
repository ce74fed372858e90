#include "control/ModPrint.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "control/ComDiario.h"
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

namespace {

// Who a thread is, for the owner check: a number given once to each thread and never again. The
// system's thread id comes back for a new thread once the old one ended, and that new thread
// must not pass for the creator of a control whose platform died with it.
std::uint64_t ThreadAtual() {
  static std::atomic<std::uint64_t> proxima{1};
  thread_local const std::uint64_t minha = proxima.fetch_add(1, std::memory_order_relaxed);
  return minha;
}

// What a control holds; ModPrint's state is this, under the name the public class declares.
struct Corpo {
  explicit Corpo(Plataforma& plataforma);
  virtual ~Corpo() = default;
  Corpo(const Corpo&) = delete;
  Corpo& operator=(const Corpo&) = delete;
  void Inicia();

  // A control belongs to the thread that created it: its platform and shared settings are
  // that thread's own.
  std::uint64_t dono = ThreadAtual();
  Plataforma& p;
  std::unique_ptr<PortaSerial> comm1;
  EstadoCaixinha caixinha;
  // The host's key for the next document; taken by it.
  std::string chave;
  // A call of this control is running: a host that destroys the control from inside one of
  // its boxes has it destroyed when that call returns.
  bool emUso = false;
  bool destruir = false;
  // Why start-up could not store what it writes (the defaults, the tip-slip answer); "" when
  // the store took it. Printing goes on with what was read.
  std::string armazemRecusou;
};

thread_local OperadorHost* gOperadorHost = nullptr;
std::string gChaveDoProcesso;

// The next document takes the control's key.
std::string TomaChave(Corpo& e) {
  return std::exchange(e.chave, {});
}

std::string Numero(const std::string& n) {
  return utf8::Valido(utf8::SemControles(utf8::SemBrancos(n)));
}

// The device the settings choose, as the journal names it before the job knows better.
std::string Com(int porta) {
  return "COM" + std::to_string(porta);
}

// The calls of a thread's controls run one at a time. A box, a turn of the window events or
// the dialog hands the thread to the host in the middle of a call, with the thread's printer
// service and last reason in that call's hands: a call made from there is refused. Its reason
// is there for the host to read at once; the outer call gets its own back when it returns.
struct Reentrada {
  int chamadas = 0;
  std::optional<erro::Motivo> daChamadaDeFora;
};
thread_local Reentrada gReentrada;

bool DentroDeChamada() {
  return gReentrada.chamadas > 0;
}

void RecusaReentrada() {
  if (!gReentrada.daChamadaDeFora) gReentrada.daChamadaDeFora = erro::Ultimo();
  erro::Anota(erro::kReentrada, erro::Mensagem(erro::kReentrada));
}

// One call of a control on its thread, from entry to return (the start-up's too, with no
// control yet). The last one out gives the outer call's reason back, and destroys a control
// the host destroyed meanwhile.
class Chamada {
 public:
  explicit Chamada(Corpo* e = nullptr);
  ~Chamada();
  Chamada(const Chamada&) = delete;
  Chamada& operator=(const Chamada&) = delete;

 private:
  Corpo* e_;
};

// Called from a thread other than its creator's, a control touches nothing and says why.
bool NaThreadDoDono(std::uint64_t dono) {
  if (ThreadAtual() == dono) return true;
  erro::Anota(erro::kOutraThread, erro::Mensagem(erro::kOutraThread));
  return false;
}

// Whether the call may run: not from inside another call of this thread, and on the
// control's own thread. Each call that runs starts with no reason.
bool Admite(const Corpo& e) {
  if (DentroDeChamada()) {
    RecusaReentrada();
    return false;
  }
  erro::Limpa();
  return NaThreadDoDono(e.dono);
}

// A print method never lets a failure reach the host: it answers False, and the reason stays
// for the host to read. A job notes its own reason; one it did not foresee is noted here.
template <class F>
bool Protegido(Corpo* e, F&& f) {
  if (!Admite(*e)) return false;
  Chamada chamada(e);
  try {
    const bool r = f(*e);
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

Chamada::Chamada(Corpo* e) : e_(e) {
  ++gReentrada.chamadas;
  if (e_) e_->emUso = true;
}

Chamada::~Chamada() {
  if (e_) {
    e_->emUso = false;
    if (e_->destruir) delete e_;
  }
  if (--gReentrada.chamadas > 0) return;
  // The refused call's reason was the host's to read inside the box; the outer call's is what
  // it answers with, unless it noted a later one itself.
  if (gReentrada.daChamadaDeFora && erro::Ultimo().numero == erro::kReentrada) {
    const erro::Motivo m = *gReentrada.daChamadaDeFora;
    erro::Anota(m.numero, m.texto);
  }
  gReentrada.daChamadaDeFora.reset();
}

// The start-up's failure reaches the host as it is, with its reason noted for UltimoErro.
Corpo::Corpo(Plataforma& plataforma) : p(plataforma), chave(gChaveDoProcesso) {
  if (DentroDeChamada()) {
    RecusaReentrada();
    throw Falha(erro::kReentrada, erro::Mensagem(erro::kReentrada));
  }
  erro::Limpa();
  Chamada chamada;
  try {
    comm1 = p.NovaSerial();
    Inicia();
  } catch (...) {
    erro::AnotaExcecao();
    throw;
  }
}

void Corpo::Inicia() {
  using namespace chave;
  // Nobody to answer the tip-slip question: the question is still shown, and the start-up
  // stops there, before the store is touched.
  std::string resposta;
  if (p.armazem.Le(kSalao, kFlaCaixinha, "").empty() && !p.operador.PodePerguntar()) {
    resposta = p.operador.Pergunta("Emite impressão de caixinha ?") ? "S" : "N";
  }
  PreencheMeses();
  armazemRecusou = CarregaConfiguracao(p.armazem);
  gFlaCaixinha = p.armazem.Le(kSalao, kFlaCaixinha, "");
  if (gFlaCaixinha.empty()) {
    if (resposta.empty())
      resposta = p.operador.Pergunta("Emite impressão de caixinha ?") ? "S" : "N";
    gFlaCaixinha = resposta;
    try {
      p.armazem.Grava(kSalao, kFlaCaixinha, gFlaCaixinha);
    } catch (const Falha& f) {
      // The answer holds for this run; a store that cannot keep it asks again next start.
      armazemRecusou = f.descricao();
    }
  }
}

struct ModPrint::Estado : Corpo {
  using Corpo::Corpo;
};

ModPrint ModPrintInterno::Cria(Plataforma& plataforma) {
  return ModPrint(new ModPrint::Estado(plataforma));
}

const std::string& ModPrintInterno::ArmazemRecusou(const ModPrint& controle) {
  return controle.estado_->armazemRecusou;
}

const EstadoCaixinha& ModPrintInterno::Caixinha(const ModPrint& controle) {
  return controle.estado_->caixinha;
}

PortaSerial& ModPrintInterno::Comm1(ModPrint& controle) {
  return *controle.estado_->comm1;
}

void ModPrintInterno::ChaveDoProcesso(const std::string& chave) {
  gChaveDoProcesso = chave;
}

ModPrint::ModPrint() : ModPrint(new Estado(PlataformaPadrao())) {}

// Destroyed from inside one of its own calls (a box of that call), the control goes when that
// call returns; the host's handle is gone at once.
ModPrint::~ModPrint() {
  if (estado_->emUso) {
    estado_->destruir = true;
  } else {
    delete estado_;
  }
}

bool ModPrint::mActive() {
  return Admite(*estado_);
}

void ModPrint::AbreParametro() {
  Corpo* e = estado_;
  if (!Admite(*e)) {
    const erro::Motivo& m = erro::Ultimo();
    throw Falha(m.numero, m.texto);
  }
  Chamada chamada(e);
  try {
    e->p.dialogo.Abre();
  } catch (...) {
    erro::AnotaExcecao();
    throw;
  }
}

bool ModPrint::mSubImpCaixinha() {
  return Admite(*estado_) && gFlaCaixinha == "S";
}

// Each print method hands its job the shared settings as they are at that call, so a change
// saved in the dialog applies from the next call, also in the middle of a batch.
bool ModPrint::mSubImpCaixinha_inicia() {
  return Protegido(estado_,
                   [](Corpo& e) { return CaixinhaInicia(e.p, RetratoAtual(), e.caixinha); });
}

bool ModPrint::mSubImpCaixinha_print(const std::string& vNomeSalao, const std::string& vCodDempio,
                                     const std::string& vValor, const std::string& vProf) {
  return Protegido(estado_, [&](Corpo& e) {
    return CaixinhaImprime(e.p, RetratoAtual(), e.caixinha, vNomeSalao, vCodDempio, vValor, vProf);
  });
}

bool ModPrint::mSubImpCaixinha_finaliza() {
  return Protegido(estado_, [](Corpo& e) {
    Retrato r = RetratoAtual();
    const bool serial = r.caixinha == TipoCaixinha::Serial;
    r = ComEstado(e.p, r, {serial, false, r.caixinha == TipoCaixinha::Epson});
    Pedido pedido;
    pedido.tipo = diario::Tipo::Caixinha;
    pedido.chave = TomaChave(e);
    pedido.aparelho = serial ? Com(r.serial) : "ImpCheque";
    const int n = e.caixinha.quantas;
    pedido.resumo = std::to_string(n) + (n == 1 ? " caixinha" : " caixinhas");
    pedido.detalhes = e.caixinha.detalhes;
    pedido.sujeito = n == 1 ? "A caixinha" : "O lote de " + std::to_string(n) + " caixinhas";
    return ComDiario(
        e.p, pedido,
        [&](diario::Registro& reg) { return CaixinhaFinaliza(e.p, r, *e.comm1, e.caixinha, reg); },
        [&] { CaixinhaDescarta(e.p, r, e.caixinha); });
  });
}

bool ModPrint::mSubImprimeCarteirinha(const std::string& vCodigo, const std::string& vNome) {
  return Protegido(estado_, [&](Corpo& e) {
    Retrato r = RetratoAtual();
    const bool ppla = r.carteirinha == TipoCarteirinha::Ppla;
    r = ComEstado(e.p, r, {false, ppla, !ppla});
    Pedido pedido;
    pedido.tipo = diario::Tipo::Carteirinha;
    pedido.chave = TomaChave(e);
    pedido.aparelho = ppla ? "LPT1" : "impressora atual";
    const std::string codigo = Numero(vCodigo);
    pedido.resumo = "carteirinha " + codigo;
    pedido.detalhes = "de " + utf8::Valido(utf8::SemControles(utf8::SemBrancos(vNome)));
    pedido.sujeito = "A carteirinha " + codigo;
    return ComDiario(e.p, pedido, [&](diario::Registro& reg) {
      return ImprimeCarteirinha(e.p, r, vCodigo, vNome, reg);
    });
  });
}

bool ModPrint::mSubImprimeCheque(const std::string& vValor, const std::string& vtxtData,
                                 const std::string& vNumCheque, const std::string& gRazaoSocSalao) {
  return Protegido(estado_, [&](Corpo& e) {
    Retrato r = RetratoAtual();
    r = ComEstado(e.p, r, {r.cheque == TipoCheque::Serial, false, r.cheque == TipoCheque::ImpChq});
    Pedido pedido;
    pedido.tipo = diario::Tipo::Cheque;
    pedido.chave = TomaChave(e);
    pedido.numero = Numero(vNumCheque);
    pedido.aparelho = r.cheque == TipoCheque::Serial ? Com(r.serial) : "ImpChq";
    const std::string rotulo = pedido.numero.empty() ? "cheque" : "cheque " + pedido.numero;
    pedido.resumo = rotulo;
    pedido.detalhes = "valor " + utf8::Valido(utf8::SemControles(vValor)) + ", " +
                      utf8::Valido(utf8::SemControles(gRazaoSocSalao));
    pedido.sujeito = "O " + rotulo;
    return ComDiario(e.p, pedido, [&](diario::Registro& reg) {
      return ImprimeCheque(e.p, r, *e.comm1, vValor, vtxtData, vNumCheque, gRazaoSocSalao, reg);
    });
  });
}

bool ModPrint::DefineChave(const std::string& chave) {
  if (!Admite(*estado_)) return false;
  if (!ChaveValida(chave)) {
    erro::Anota(erro::kChaveInvalida, erro::Mensagem(erro::kChaveInvalida) +
                                          ": até 200 bytes de UTF-8, sem caracteres de controle");
    return false;
  }
  estado_->chave = chave;
  return true;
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
