// Faults of the serial line under whole jobs: a ModPrint on the real termios port, the printer
// played by a pseudo-terminal. Each row pulls the cable, holds the port in another process, or
// holds the flow, in the middle of a tip-slip batch or a check; then the fault clears and the
// same control prints again, so a row also shows that nothing of the failed job is left over.

#include <sys/file.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>

#include <gtest/gtest.h>

#include "jobs/Cheque.h"
#include "jobs/LinhasCaixinha.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "tests/falhas/BancadaReal.h"
#include "text/Extenso.h"
#include "text/Utf8.h"

namespace quorvelt::falhas {
namespace {

// Another program of the salon holding COM1 through the same adapter, in a process of its own.
class Ocupante {
 public:
  explicit Ocupante(const std::string& dispositivo) {
    int pronto[2], para[2];
    if (pipe(pronto) != 0 || pipe(para) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(pronto[0]);
      close(para[1]);
      char r = 'n';
      fakes::FakeArmazem a;
      a.valores[{"Portas", "COM1"}] = dispositivo;
      PortaCom s(a);
      try {
        s.Settings("9600,n,8,1");
        s.CommPort(1);
        s.PortOpen(true);
        r = 's';
      } catch (...) {
      }
      (void)!write(pronto[1], &r, 1);
      (void)!read(para[0], &r, 1);  // until the test lets go
      _exit(0);
    }
    close(pronto[1]);
    close(para[0]);
    para_ = para[1];
    char r = 0;
    EXPECT_EQ(read(pronto[0], &r, 1), 1);
    close(pronto[0]);
    EXPECT_EQ(r, 's') << "o outro processo não abriu a porta";
  }
  ~Ocupante() { Solta(); }
  void Solta() {
    if (pid_ <= 0) return;
    close(para_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int para_ = -1;
};

enum class Trabalho { Caixinha, Cheque };
enum class Defeito {
  Desligada,  // the printer's side closed in the middle of the send
  Ocupada,    // the port open in another process
  Suspensa,   // flow control held
  SemLeitor,  // the printer never reads, its buffer fills up
};

struct Caso {
  const char* nome;
  Trabalho trabalho;
  Defeito defeito;
  int slips;  // slips in the batch
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

const TextosCaixinha kSlip{"Salão Bela", "123", "12.5", "Ana"};

std::string Cp1252(const std::string& s) {
  return utf8::ParaCp1252(s);
}

// The batch's text as the job collects it: every line with CR LF, then `avancos` empty lines.
std::string TextoLote(BancadaReal& b, int slips, int avancos) {
  std::string t;
  const auto linhas = LinhasCaixinha(ModeloSerial(), kSlip, Carimbo(b.relogio, b.localidade));
  for (int i = 0; i < slips; ++i) {
    for (const auto& l : linhas.value()) t += l + "\r\n";
  }
  for (int i = 0; i < avancos; ++i) t += "\r\n";
  return t;
}

std::string BytesCheque(BancadaReal& b) {
  std::string r;
  for (const auto& peca :
       FluxoSerial(LeValor("1234.56"), "Salão Bela", b.relogio.agora, TabelaMeses(), Separadores{}))
    r += Cp1252(peca);
  return r;
}

// The operator's texts of a failed row, after the check's prompt.
std::vector<std::string> Esperados(const Caso& c, const std::string& com1) {
  const std::string desligada = erro::Mensagem(erro::kFalhaEscrita) + " (" + com1 +
                                ": o dispositivo foi desconectado ou o outro lado fechou a linha)";
  const std::string ocupada =
      erro::Mensagem(erro::kPortaJaAberta) + " (" + com1 + ": em uso por outro programa)";
  const std::string parada = erro::Mensagem(erro::kTempoEsgotado) + " (" + com1 + ")";
  if (c.trabalho == Trabalho::Caixinha) {
    switch (c.defeito) {
      case Defeito::Desligada:
        return {desligada};
      case Defeito::Ocupada:
        return {};  // the batch's end tells nothing of a port it could not open
      default:
        return {parada};
    }
  }
  const std::string aviso = "Coloque o cheque na impressora, e após a impressão, pressione OK";
  switch (c.defeito) {
    case Defeito::Desligada:
      return {aviso, MensagemFalha(erro::kFalhaEscrita, desligada)};
    case Defeito::Ocupada:
      // The port is opened before the operator is asked: no leaf goes in for nothing.
      return {MensagemFalha(erro::kPortaJaAberta, ocupada)};
    default:
      return {aviso, MensagemFalha(erro::kTempoEsgotado, parada)};
  }
}

class FalhaSerial : public ::testing::TestWithParam<Caso> {};

TEST_P(FalhaSerial, FalsoAvisadoPortaLiberadaENadaMisturadoNoProximo) {
  const Caso& c = GetParam();
  BancadaReal b{{"Impressora/Caixinha", "0"},
                {"Impressora/Cheque", "0"},
                {"Impressora/Comm", "9600,n,8,1"},
                {"Salao/Serial", "1"}};
  auto impressora = std::make_unique<LeitorPty>();
  b.Liga(impressora->Caminho());
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  ASSERT_TRUE(b.operador.textos.empty());
  const int descritores = DescritoresPts();

  // Everything but the end is done before the fault.
  if (c.trabalho == Trabalho::Caixinha) {
    ASSERT_TRUE(controle.mSubImpCaixinha_inicia());
    for (int i = 0; i < c.slips; ++i) {
      ASSERT_TRUE(controle.mSubImpCaixinha_print(kSlip.vNomeSalao, kSlip.vCodDempio, kSlip.vValor,
                                                 kSlip.vProf));
    }
  }
  const std::string trabalho =
      c.trabalho == Trabalho::Caixinha ? Cp1252(TextoLote(b, c.slips, 10)) : BytesCheque(b);

  std::unique_ptr<Ocupante> ocupante;
  switch (c.defeito) {
    case Defeito::Desligada:
      if (c.trabalho == Trabalho::Caixinha) {
        // Pulled while the first piece drains.
        b.eventos.aoRodar = [&] { impressora->Desliga(); };
      } else {
        // Pulled after the figures went out.
        b.aposOutput = [&](int n) {
          if (n == 6) impressora->Desliga();
        };
      }
      break;
    case Defeito::Ocupada:
      ocupante = std::make_unique<Ocupante>(b.com1);
      break;
    case Defeito::Suspensa:
      impressora->SuspendeFluxo();
      break;
    case Defeito::SemLeitor:
      impressora->Pausa();
      break;
  }

  // While a box of the failure is up, the port is free: the operator may try it again from
  // there (the port test, another program). A line that went away or is another's has no such
  // second try.
  std::vector<std::string> segundaPorta;
  if (c.defeito == Defeito::Suspensa || c.defeito == Defeito::SemLeitor) {
    b.operador.aoMostrar = [&](const std::string&) {
      PortaCom outra(b.armazem, BancadaReal::kSemProgresso);
      try {
        outra.Settings("9600,n,8,1");
        outra.CommPort(1);
        outra.PortOpen(true);
        outra.PortOpen(false);
        segundaPorta.push_back("livre");
      } catch (const Falha& f) {
        segundaPorta.push_back(f.descricao());
      }
    };
  }

  const auto inicio = Clock::now();
  const bool resultado = c.trabalho == Trabalho::Caixinha
                             ? controle.mSubImpCaixinha_finaliza()
                             : controle.mSubImprimeCheque("1234.56", "", "7", "Salão Bela");
  EXPECT_LT(Clock::now() - inicio, 20s);
  EXPECT_FALSE(resultado);
  EXPECT_EQ(b.operador.textos, Esperados(c, b.com1));
  b.operador.aoMostrar = nullptr;
  if (!segundaPorta.empty()) {
    // The check's prompt is the exception: the port is held while it is up, so nothing takes
    // the printer between the leaf going in and the check going out.
    std::vector<std::string> esperadas(b.operador.textos.size(), "livre");
    if (c.trabalho == Trabalho::Cheque) {
      esperadas.front() =
          erro::Mensagem(erro::kPortaJaAberta) + " (" + b.com1 + ": em uso por outro programa)";
    }
    EXPECT_EQ(segundaPorta, esperadas);
  }
  for (const auto& chamada : b.operador.chamadas) {
    // Only the send's own failures carry the exclamation.
    const bool exclamacao = chamada.rfind("Exclamacao ", 0) == 0;
    EXPECT_EQ(exclamacao, c.trabalho == Trabalho::Caixinha) << chamada;
  }
  EXPECT_FALSE(ModPrintInterno::Comm1(controle).PortOpen());
  EXPECT_EQ(DescritoresPts(), descritores) << "a porta ficou aberta";
  if (c.trabalho == Trabalho::Caixinha) {
    EXPECT_EQ(ModPrintInterno::Caixinha(controle).vTextoCaixinha, TextoLote(b, c.slips, 10));
  }

  // The fault clears; what the printer got of the failed job is a beginning of it, nothing else.
  b.eventos.aoRodar = nullptr;
  b.aposOutput = nullptr;
  if (ocupante) ocupante->Solta();
  impressora->RetomaFluxo();
  impressora->Continua();
  const std::string parte = c.defeito == Defeito::Desligada ? "" : impressora->Tira();
  EXPECT_EQ(trabalho.compare(0, parte.size(), parte), 0) << fakes::Visivel(parte);
  if (c.defeito == Defeito::Ocupada) {
    EXPECT_EQ(parte, "");
  }
  if (c.defeito == Defeito::Desligada) {
    // Plugged back in under the same name.
    impressora = std::make_unique<LeitorPty>();
    b.Liga(impressora->Caminho());
  }

  // The same control prints again, and the printer receives exactly that job: a batch ended a
  // second time goes out whole with ten more empty lines, a check again as it is built.
  b.operador.textos.clear();
  b.operador.chamadas.clear();
  const std::string proximo =
      c.trabalho == Trabalho::Caixinha ? Cp1252(TextoLote(b, c.slips, 20)) : BytesCheque(b);
  const bool denovo = c.trabalho == Trabalho::Caixinha
                          ? controle.mSubImpCaixinha_finaliza()
                          : controle.mSubImprimeCheque("1234.56", "", "7", "Salão Bela");
  EXPECT_TRUE(denovo) << testing::PrintToString(b.operador.textos);
  EXPECT_EQ(fakes::Visivel(impressora->Tira(proximo.size())), fakes::Visivel(proximo));
  EXPECT_EQ(b.operador.textos.size(), c.trabalho == Trabalho::Caixinha ? 0u : 1u)
      << testing::PrintToString(b.operador.textos);
  EXPECT_EQ(DescritoresPts(), descritores);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhaSerial,
    // A batch of more than one piece (a terminal's piece is a page), so one is still to go.
    ::testing::Values(Caso{"CaixinhaDesligadaNoEnvio", Trabalho::Caixinha, Defeito::Desligada, 10},
                      Caso{"CaixinhaPortaDeOutroProcesso", Trabalho::Caixinha, Defeito::Ocupada, 2},
                      Caso{"CaixinhaFluxoSuspenso", Trabalho::Caixinha, Defeito::Suspensa, 2},
                      // Far more than the terminal holds, so the adapter's own queue stalls too.
                      Caso{"CaixinhaImpressoraQueNaoLe", Trabalho::Caixinha, Defeito::SemLeitor,
                           300},
                      Caso{"ChequeDesligadoNoEnvio", Trabalho::Cheque, Defeito::Desligada, 0},
                      Caso{"ChequePortaDeOutroProcesso", Trabalho::Cheque, Defeito::Ocupada, 0},
                      Caso{"ChequeFluxoSuspenso", Trabalho::Cheque, Defeito::Suspensa, 0}),
    [](const auto& i) { return std::string(i.param.nome); });

// The serial check printer's port is opened and set before the operator is asked for a leaf.
// A device that is gone (the pseudo-terminal closed, as a USB adapter pulled out) or line
// settings the port refuses are told with no prompt at all; a device that is there is already
// held by this process when the prompt shows, and receives the check after the OK.
struct Ordem {
  const char* nome;
  bool presente;       // the printer's pseudo-terminal is there
  const char* comm;    // the line settings of the store
  const char* motivo;  // in the failure box ("" when the check prints)
};

void PrintTo(const Ordem& c, std::ostream* os) {
  *os << c.nome;
}

class AvisoDepoisDaPorta : public ::testing::TestWithParam<Ordem> {};

// Whether another descriptor of the device is kept out: the port's lock, or its exclusive mode
// for a process that is not root.
bool Retida(const std::string& dispositivo) {
  const int fd = ::open(dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  const bool presa = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return presa;
}

TEST_P(AvisoDepoisDaPorta, OperadorSoEhChamadoComAPortaPronta) {
  const Ordem& c = GetParam();
  BancadaReal b{{"Impressora/Cheque", "0"}, {"Impressora/Comm", c.comm}, {"Salao/Serial", "1"}};
  std::unique_ptr<LeitorPty> impressora;
  std::string caminho;
  if (c.presente) {
    impressora = std::make_unique<LeitorPty>(OpcoesLeitorPty().Cru());
    caminho = impressora->Caminho();
  } else {
    // A device that is gone, as a USB adapter pulled out. Not a pseudo-terminal closed here:
    // its number goes at once to a pseudo-terminal of a test running beside this one, which
    // this call would then open and hold.
    caminho = b.dir / "ttyUSB9";
    ASSERT_FALSE(std::filesystem::exists(caminho));
  }
  ASSERT_FALSE(caminho.empty());
  b.Liga(caminho);
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  const int descritores = DescritoresPts();

  std::optional<bool> retidaNoAviso;
  std::string recebidoNoAviso;
  b.operador.aoMostrar = [&](const std::string& texto) {
    if (texto.rfind("Coloque o cheque", 0) != 0) return;
    retidaNoAviso = Retida(caminho);
    if (impressora) recebidoNoAviso = impressora->Recebido(0, std::chrono::milliseconds(50));
  };
  const bool resultado = controle.mSubImprimeCheque("1234.56", "", "7", "Salão Bela");

  EXPECT_FALSE(ModPrintInterno::Comm1(controle).PortOpen());
  EXPECT_EQ(DescritoresPts(), descritores) << "a porta ficou aberta";
  if (*c.motivo) {
    EXPECT_FALSE(resultado);
    EXPECT_FALSE(retidaNoAviso.has_value()) << "o operador foi chamado a pôr o cheque";
    ASSERT_EQ(b.operador.textos.size(), 1u) << testing::PrintToString(b.operador.textos);
    EXPECT_EQ(b.operador.textos[0].rfind("Erro na impressão do cheque :", 0), 0u);
    EXPECT_NE(b.operador.textos[0].find(c.motivo), std::string::npos) << b.operador.textos[0];
    return;
  }
  EXPECT_TRUE(resultado) << testing::PrintToString(b.operador.textos);
  ASSERT_TRUE(retidaNoAviso.has_value());
  EXPECT_TRUE(*retidaNoAviso) << "a porta não estava aberta quando o aviso apareceu";
  EXPECT_EQ(recebidoNoAviso, "") << "algo saiu antes do OK";
  const std::string cheque = BytesCheque(b);
  EXPECT_EQ(fakes::Visivel(impressora->Tira(cheque.size())), fakes::Visivel(cheque));
}

INSTANTIATE_TEST_SUITE_P(Falhas, AvisoDepoisDaPorta,
                         ::testing::Values(Ordem{"PtyAusente", false, "9600,n,8,1",
                                                 "o dispositivo não existe"},
                                           Ordem{"ConfiguracaoRecusada", true, "9600,x,8,1",
                                                 "Valor de propriedade inválido"},
                                           Ordem{"PtyPresente", true, "9600,n,8,1", ""}),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt::falhas
