// The serial slip and check printers, and the label printer on LPT1, asked their state around
// the document where the store says they speak ESC/POS; a printer that cannot print gets no
// document byte, and one that stopped during the document fails the call.

#include <algorithm>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jobs/Caixinha.h"
#include "jobs/Carteirinha.h"
#include "jobs/Cheque.h"
#include "platform/Erros.h"
#include "settings/Retrato.h"
#include "tests/fakes/Fakes.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

using ::testing::HasSubstr;
using Modo = fakes::ImpressoraEscPos::Modo;

const std::string kPergunta1 = "serial Pergunta <10><04><01>";

// How each printer state ends a call: the Boolean, the reason's number, whether the document
// reached the device, a trecho of the reason.
struct Caso {
  Modo modo;
  bool resultado;
  int numero;
  bool documento;
  const char* trecho;
};
const Caso kCasos[] = {
    {Modo::Pronta, true, 0, true, ""},
    {Modo::PoucoPapel, true, erro::kAvisoImpressora, true, "está no fim"},
    {Modo::SemPapel, false, erro::kNaoPronta, false, "a impressora em COM2 está sem papel"},
    {Modo::TampaAberta, false, erro::kNaoPronta, false, "tampa aberta"},
    {Modo::SemPapelNoMeio, false, erro::kIncompleto, true,
     "o documento pode ter saído incompleto: a impressora em COM2 está sem papel"},
    {Modo::Muda, false, erro::kNaoPronta, false, "não responde"},
};

class EscPos : public testing::Test {
 protected:
  EscPos() {
    r.comm = "9600,n,8,1";
    r.serial = 2;
    r.escposSerial = true;
  }
  void Prepara(Modo modo) {
    b.serial.impressora = fakes::ImpressoraEscPos{modo, 40};
    erro::Limpa();
  }
  fakes::Bancada b;
  Retrato r;
};

TEST_F(EscPos, LoteDeCaixinhasPerguntaAntesEDepois) {
  for (const Caso& c : kCasos) {
    fakes::Bancada nova;
    nova.serial.impressora = fakes::ImpressoraEscPos{c.modo, 40};
    erro::Limpa();
    EstadoCaixinha e;
    SCOPED_TRACE(static_cast<int>(c.modo));
    ASSERT_TRUE(CaixinhaInicia(nova.plataforma, r, e));
    ASSERT_TRUE(CaixinhaImprime(nova.plataforma, r, e, "Salão Bela", "1", "10", "Ana"));
    EXPECT_EQ(CaixinhaFinaliza(nova.plataforma, r, nova.serial, e), c.resultado);
    EXPECT_EQ(erro::Ultimo().numero, c.numero) << erro::Ultimo().texto;
    EXPECT_THAT(erro::Ultimo().texto, HasSubstr(c.trecho));
    EXPECT_EQ(!nova.serial.recebido.empty(), c.documento) << fakes::Visivel(nova.serial.recebido);
    if (c.documento) {
      EXPECT_EQ(nova.serial.recebido, e.vTextoCaixinha);
    }
    EXPECT_FALSE(nova.serial.aberta);
    // The status questions come first, then the batch, then the questions again.
    ASSERT_FALSE(nova.serial.chamadas.empty());
    const auto primeira =
        std::find(nova.serial.chamadas.begin(), nova.serial.chamadas.end(), kPergunta1);
    const auto output =
        std::find_if(nova.serial.chamadas.begin(), nova.serial.chamadas.end(),
                     [](const std::string& l) { return l.rfind("serial Output", 0) == 0; });
    ASSERT_NE(primeira, nova.serial.chamadas.end());
    if (c.documento) {
      EXPECT_LT(primeira, output);
    }
    // A refusal is told the way a failed send is.
    if (!c.resultado) {
      EXPECT_EQ(nova.operador.chamadas.back(), "Exclamacao " + erro::Ultimo().texto);
    } else {
      EXPECT_TRUE(nova.operador.chamadas.empty());
    }
  }
}

TEST_F(EscPos, ChequeSerialPerguntaAntesDePedirOCheque) {
  for (const Caso& c : kCasos) {
    fakes::Bancada nova;
    nova.serial.impressora = fakes::ImpressoraEscPos{c.modo, 40};
    erro::Limpa();
    SCOPED_TRACE(static_cast<int>(c.modo));
    EXPECT_EQ(ImprimeCheque(nova.plataforma, r, nova.serial, "10.5", "20261224", "1", "Salão"),
              c.resultado);
    EXPECT_EQ(erro::Ultimo().numero, c.numero) << erro::Ultimo().texto;
    EXPECT_THAT(erro::Ultimo().texto, HasSubstr(c.trecho));
    EXPECT_EQ(!nova.serial.recebido.empty(), c.documento);
    EXPECT_FALSE(nova.serial.aberta);
    // The port is opened and set up, then the printer asked, before the operator is told to
    // insert the leaf: a printer that cannot print fails the call with no leaf asked for. Once
    // the leaf is in, it is asked again.
    const auto prompt =
        std::find(nova.diario.begin(), nova.diario.end(),
                  "Mensagem Coloque o cheque na impressora, e após a impressão, pressione OK");
    const auto pergunta = std::find(nova.diario.begin(), nova.diario.end(), kPergunta1);
    ASSERT_NE(pergunta, nova.diario.end());
    EXPECT_NE(std::find(nova.diario.begin(), pergunta, "serial PortOpen true"), pergunta);
    const bool prontaAntes = c.documento;
    EXPECT_EQ(prompt != nova.diario.end(), prontaAntes);
    if (prontaAntes) {
      EXPECT_LT(pergunta, prompt);
      EXPECT_EQ(std::find(std::next(prompt), nova.diario.end(), kPergunta1), std::next(prompt));
    }
    if (!c.resultado) {
      EXPECT_THAT(nova.operador.textos.back(),
                  HasSubstr("Erro na impressão do cheque :00000" + std::to_string(c.numero)));
    }
  }
}

// The question after the check waits as long as the line needs for what is still queued.
TEST_F(EscPos, PrazoDepoisDoChequeContaOQueAindaEstaNaFila) {
  Prepara(Modo::Pronta);
  b.serial.drenoPorConsulta = 0;  // nothing leaves: the whole check is still queued
  b.serial.bytesPorSegundo = 960.0;
  ASSERT_TRUE(ImprimeCheque(b.plataforma, r, b.serial, "10.5", "20261224", "1", "Salão"));
  // Before the leaf is asked for, once it is in, and after the check.
  ASSERT_EQ(b.serial.prazos.size(), 9u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.serial.prazos[i], std::chrono::milliseconds(500));
  // The whole stream, one byte per character, at 960 bytes a second.
  const auto fila = static_cast<long long>(
      std::ceil(1000.0 * static_cast<double>(utf8::Comprimento(b.serial.recebido)) / 960.0));
  EXPECT_GT(fila, 300);
  for (int i = 6; i < 9; ++i) EXPECT_EQ(b.serial.prazos[i].count(), 500 + fila);
}

// With no "Estado" for the port, nothing is asked: the streams are exactly as they always were.
TEST_F(EscPos, SemEstadoNadaEPerguntado) {
  r.escposSerial = false;
  for (Modo m : {Modo::Pronta, Modo::SemPapel, Modo::Muda}) {
    fakes::Bancada comPergunta, semImpressora;
    comPergunta.serial.impressora = fakes::ImpressoraEscPos{m, 0};
    for (fakes::Bancada* bb : {&comPergunta, &semImpressora}) {
      EXPECT_TRUE(ImprimeCheque(bb->plataforma, r, bb->serial, "10.5", "20261224", "1", "Salão"));
      EstadoCaixinha e;
      ASSERT_TRUE(CaixinhaImprime(bb->plataforma, r, e, "Salão", "1", "10", "Ana"));
      EXPECT_TRUE(CaixinhaFinaliza(bb->plataforma, r, bb->serial, e));
    }
    EXPECT_EQ(comPergunta.diario, semImpressora.diario);
    EXPECT_EQ(comPergunta.serial.saidas, semImpressora.serial.saidas);
    for (const auto& l : comPergunta.diario) EXPECT_EQ(l.find("Pergunta"), std::string::npos);
  }
}

// A port whose transport cannot read answers, with "escpos" set: refused, and told how to go on.
TEST_F(EscPos, PortaQueNaoLeRespostasRecusaComOConserto) {
  EstadoCaixinha e;
  ASSERT_TRUE(CaixinhaImprime(b.plataforma, r, e, "Salão", "1", "10", "Ana"));
  EXPECT_FALSE(CaixinhaFinaliza(b.plataforma, r, b.serial, e));
  EXPECT_EQ(erro::Ultimo().numero, erro::kNaoPronta);
  EXPECT_THAT(erro::Ultimo().texto, HasSubstr("grave \"nenhum\" em Estado/COM2"));
  EXPECT_TRUE(b.serial.recebido.empty());
  // Collected still: once the printer answers, a second end sends the batch.
  b.serial.impressora = fakes::ImpressoraEscPos{Modo::Pronta, 0};
  EXPECT_TRUE(CaixinhaFinaliza(b.plataforma, r, b.serial, e));
  EXPECT_EQ(b.serial.recebido, e.vTextoCaixinha);
}

TEST(EscPosParalela, EtiquetaNaLpt1PelasLinhasEPelaPergunta) {
  const int ok = 0x18;  // selected, no error
  struct CasoLpt {
    std::optional<int> linhas;
    bool escpos;
    std::optional<Modo> modo;
    bool resultado;
    int numero;
    bool escrito;
  };
  const CasoLpt casos[] = {
      {std::nullopt, false, std::nullopt, true, 0, true},  // a file or FIFO: as ever
      {ok, false, std::nullopt, true, 0, true},
      {ok | 0x20, false, std::nullopt, false, erro::kNaoPronta, false},  // paper out
      {0x08, false, std::nullopt, false, erro::kNaoPronta, false},       // not selected
      {std::nullopt, true, Modo::Pronta, true, 0, true},
      {std::nullopt, true, Modo::TampaAberta, false, erro::kNaoPronta, false},
      {std::nullopt, true, Modo::SemPapelNoMeio, false, erro::kIncompleto, true},
      {std::nullopt, true, Modo::PoucoPapel, true, erro::kAvisoImpressora, true},
  };
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const CasoLpt& c = casos[i];
    SCOPED_TRACE("caso " + std::to_string(i));
    fakes::Bancada b;
    b.paralela.linhas = c.linhas;
    if (c.modo) b.paralela.impressora = fakes::ImpressoraEscPos{*c.modo, 10};
    Retrato r;
    r.carteirinha = TipoCarteirinha::Ppla;
    r.escposLpt1 = c.escpos;
    erro::Limpa();
    EXPECT_EQ(ImprimeCarteirinha(b.plataforma, r, "000123", "Ana"), c.resultado);
    EXPECT_EQ(erro::Ultimo().numero, c.numero) << erro::Ultimo().texto;
    EXPECT_EQ(!b.paralela.escrito.empty(), c.escrito);
    EXPECT_FALSE(b.paralela.aberta);
    if (c.numero == erro::kNaoPronta) {
      EXPECT_THAT(erro::Ultimo().texto, HasSubstr("LPT1"));
    }
  }
}

}  // namespace
}  // namespace quorvelt
