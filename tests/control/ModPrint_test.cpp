#include "control/ModPrint.h"

#include <gtest/gtest.h>

#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using fakes::Bancada;

std::vector<std::string> Gravacoes(const fakes::FakeArmazem& a) {
  std::vector<std::string> r;
  for (const auto& c : a.chamadas) {
    if (c.rfind("Grava ", 0) == 0) r.push_back(c);
  }
  return r;
}

TEST(Inicio, ArmazemVazioGravaOsPadroesEPerguntaUmaVez) {
  for (const bool sim : {true, false}) {
    Bancada b;
    b.operador.respostas = {sim};
    ModPrint m = ModPrintInterno::Cria(b.plataforma);
    EXPECT_EQ(
        Gravacoes(b.armazem),
        (std::vector<std::string>{"Grava Impressora/Caixinha=1", "Grava Impressora/Comm=9600,n,8,1",
                                  "Grava ImpCart/Tipo=1", "Grava Impressora/Cheque=0",
                                  std::string("Grava Salao/FlaCaixinha=") + (sim ? "S" : "N")}));
    EXPECT_EQ(b.operador.textos, std::vector<std::string>{"Emite impressão de caixinha ?"});
    EXPECT_FALSE(b.armazem.Valor("Salao", "Serial"));
    EXPECT_EQ(gSerial, 0);
    EXPECT_EQ(gParImpCaixa, 1);
    EXPECT_EQ(gImprCart, 1);
    EXPECT_EQ(gParImpCheque, 0);
    EXPECT_EQ(gComm, "9600,n,8,1");
    EXPECT_EQ(gFlaCaixinha, sim ? "S" : "N");
    EXPECT_EQ(m.mSubImpCaixinha(), sim);
  }
}

TEST(Inicio, LeituraNaOrdemAntesDasGravacoes) {
  Bancada b;
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  std::vector<std::string> leituras;
  for (const auto& c : b.armazem.chamadas) {
    if (c.rfind("Le ", 0) == 0) leituras.push_back(c);
  }
  // The first read is the look-ahead for the question; then the start-up's own order.
  EXPECT_EQ(leituras,
            (std::vector<std::string>{"Le Salao/FlaCaixinha", "Le Impressora/Caixinha",
                                      "Le Impressora/Comm", "Le Salao/Serial", "Le ImpCart/Tipo",
                                      "Le Impressora/Cheque", "Le Salao/FlaCaixinha"}));
}

TEST(Inicio, SegundoInicioNaoPergunta) {
  for (const char* guardado : {"S", "N", "x", " ", "s"}) {
    Bancada b;
    b.armazem.valores[{"Salao", "FlaCaixinha"}] = guardado;
    ModPrint m = ModPrintInterno::Cria(b.plataforma);
    EXPECT_TRUE(b.operador.textos.empty()) << guardado;
    EXPECT_EQ(gFlaCaixinha, guardado);
    EXPECT_EQ(m.mSubImpCaixinha(), std::string(guardado) == "S") << guardado;
  }
}

TEST(Inicio, PortaSerialPelaLeituraNumerica) {
  const std::pair<const char*, int> casos[] = {
      {"3", 3},   {"-1", -1}, {"2.5", 2},   {"3.5", 4}, {"COM1", 0},
      {" 4 ", 4}, {"", 0},    {"99999", 0}, {"1,5", 1},
  };
  for (const auto& [guardado, esperado] : casos) {
    Bancada b;
    b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
    b.armazem.valores[{"Salao", "Serial"}] = guardado;
    ModPrint m = ModPrintInterno::Cria(b.plataforma);
    EXPECT_EQ(gSerial, esperado) << guardado;
    EXPECT_EQ(b.armazem.Valor("Salao", "Serial"), guardado) << "the port is never written back";
  }
}

TEST(Inicio, TipoInvalidoVoltaAoPadraoQueEntaoEGravado) {
  const std::pair<const char*, int> casos[] = {
      {"", 1}, {"x", 1}, {"70000", 1}, {"2.5", 2}, {"-1", -1}, {"3", 3}, {" 0 ", 0},
  };
  for (const auto& [guardado, esperado] : casos) {
    Bancada b;
    b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
    b.armazem.valores[{"ImpCart", "Tipo"}] = guardado;
    ModPrint m = ModPrintInterno::Cria(b.plataforma);
    EXPECT_EQ(gImprCart, esperado) << guardado;
    EXPECT_EQ(b.armazem.Valor("ImpCart", "Tipo"), std::to_string(esperado)) << guardado;
  }
}

TEST(Inicio, CaixinhaEChequeInvalidosVoltamAoPadraoDeCadaChave) {
  Bancada b;
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  b.armazem.valores[{"Impressora", "Caixinha"}] = "Epson";
  b.armazem.valores[{"Impressora", "Cheque"}] = "";
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  EXPECT_EQ(gParImpCaixa, 1);
  EXPECT_EQ(gParImpCheque, 0);
  EXPECT_EQ(b.armazem.Valor("Impressora", "Caixinha"), "1");
  EXPECT_EQ(b.armazem.Valor("Impressora", "Cheque"), "0");
}

TEST(Inicio, SemOperadorParaAntesDeGravarQualquerCoisa) {
  Bancada b;
  b.operador.podePerguntar = false;
  EXPECT_THROW(ModPrintInterno::Cria(b.plataforma), OperadorAusente);
  EXPECT_TRUE(Gravacoes(b.armazem).empty());
  EXPECT_EQ(b.operador.textos, std::vector<std::string>{"Emite impressão de caixinha ?"});
}

TEST(Inicio, DuasInstanciasCompartilhamEASegundaRecarrega) {
  Bancada b;
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  ModPrint primeira = ModPrintInterno::Cria(b.plataforma);
  EXPECT_EQ(gImprCart, 1);
  b.armazem.valores[{"ImpCart", "Tipo"}] = "3";
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "N";
  ModPrint segunda = ModPrintInterno::Cria(b.plataforma);
  EXPECT_EQ(gImprCart, 3);
  EXPECT_FALSE(primeira.mSubImpCaixinha()) << "the settings are shared on the thread";
  EXPECT_TRUE(primeira.mActive());
  EXPECT_TRUE(segunda.mActive());
}

TEST(Inicio, ListaDeChequeNuncaELida) {
  Bancada b;
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  b.armazem.valores[{"Impressora", "Lista de Cheque"}] = "2";
  gParImpLisCheque = 0;
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  EXPECT_EQ(gParImpLisCheque, 0);
  GravaConfiguracao(b.armazem);
  EXPECT_EQ(b.armazem.Valor("Impressora", "Lista de Cheque"), "0");
}

TEST(Meses, DozeTextosDeQuinzeCaracteres) {
  PreencheMeses();
  for (const auto& m : gMeses) EXPECT_EQ(m.size(), 15u) << m;
  EXPECT_EQ(gMeses[2], "     MARCO     ");
  EXPECT_EQ(gMeses[11], "   DEZEMBRO    ");
}

// Each print method reads the shared settings as they are at that call: what a dialog save
// changes between two calls is followed by the next one, in the middle of a batch too.
TEST(ModPrint, CadaChamadaSegueAsConfiguracoesDaquelaHora) {
  Bancada b;
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  b.armazem.valores[{"Impressora", "Caixinha"}] = "0";
  b.armazem.valores[{"Salao", "Serial"}] = "2";
  ModPrint m = ModPrintInterno::Cria(b.plataforma);

  ASSERT_TRUE(m.mSubImpCaixinha_inicia());
  ASSERT_TRUE(m.mSubImpCaixinha_print("Salão Bela", "123", "10", "Ana"));
  const std::string serial = ModPrintInterno::Caixinha(m).vTextoCaixinha;
  EXPECT_FALSE(serial.empty());
  gParImpCaixa = 1;
  ASSERT_TRUE(m.mSubImpCaixinha_print("Salão Bela", "124", "20", "Bia"));
  EXPECT_EQ(ModPrintInterno::Caixinha(m).vTextoCaixinha, serial);
  ASSERT_TRUE(m.mSubImpCaixinha_finaliza());
  ASSERT_EQ(b.impressoras.documentos.size(), 1u);
  EXPECT_EQ(b.impressoras.documentos[0].linhas.size(), 22u + 10u);  // Bia's slip and the feed
  EXPECT_TRUE(b.serial.chamadas.empty());

  gParImpCheque = 7;
  EXPECT_TRUE(m.mSubImprimeCheque("10", "20261224", "1", "Ana"));
  EXPECT_TRUE(b.serial.chamadas.empty());
  gParImpCheque = 0;
  gComm = "1200,e,7,2";
  gSerial = 3;
  gMeses[11] = "   dezembro    ";
  EXPECT_TRUE(m.mSubImprimeCheque("10", "20261224", "1", "Ana"));
  EXPECT_EQ(b.serial.settings, "1200,e,7,2");
  EXPECT_EQ(b.serial.commPort, 3);
  EXPECT_NE(b.serial.recebido.find("   dezembro    "), std::string::npos);

  gImprCart = 9;
  EXPECT_TRUE(m.mSubImprimeCarteirinha("12", "ANA"));
  EXPECT_TRUE(b.paralela.chamadas.empty());
  gImprCart = 2;
  EXPECT_TRUE(m.mSubImprimeCarteirinha("12", "ANA"));
  EXPECT_FALSE(b.paralela.escrito.empty());
  EXPECT_EQ(b.impressoras.documentos.size(), 1u);
}

TEST(ModPrint, AbreParametroChamaODialogo) {
  Bancada b;
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  m.AbreParametro();
  EXPECT_EQ(b.dialogo.aberturas, 1);
}

}  // namespace
}  // namespace quorvelt
