// The control's documents under the journal: a key prints its document once, the operator
// decides on a doubt, a failed one prints again, and a journal out of reach stops only the
// documents with a key.

#include <gtest/gtest.h>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "settings/Compartilhadas.h"
#include "tests/fakes/DiarioMemoria.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using diario::Estado;

// A PPLA card on "LPT1:" (the fake port), the slip question answered, the journal in memory.
class ComDiario : public ::testing::Test {
 protected:
  static bool Prepara(fakes::Bancada& b, fakes::AcessoMemoria& a) {
    b.armazem.valores = {{{"Salao", "FlaCaixinha"}, "S"},
                         {{"ImpCart", "Tipo"}, "2"},
                         {{"Impressora", "Cheque"}, "0"},
                         {{"Salao", "Serial"}, "1"}};
    b.plataforma.diario = &a;
    return true;
  }
  std::size_t Cartoes() const {
    std::size_t n = 0;
    for (std::size_t i = 0; (i = b.paralela.escrito.find("\x02L\r\n", i)) != std::string::npos; ++i)
      ++n;
    return n;
  }
  const diario::Documento& Linha(std::size_t i) { return a.registros.linhas.at(i); }

  fakes::Bancada b;
  fakes::AcessoMemoria a;
  bool preparada = Prepara(b, a);
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
};

TEST_F(ComDiario, ACartaoComChaveSaiUmaVezEAsOutrasDevolvemOPrimeiro) {
  ASSERT_TRUE(m.DefineChave("cart-12"));
  ASSERT_TRUE(m.mSubImprimeCarteirinha("12", "Ana"));
  EXPECT_EQ(UltimoErro().numero, 0);
  ASSERT_EQ(a.registros.linhas.size(), 1u);
  EXPECT_EQ(Linha(0).chave, "cart-12");
  EXPECT_EQ(Linha(0).estado, Estado::Entregue);
  EXPECT_EQ(Linha(0).aparelho, "LPT1");
  EXPECT_EQ(Linha(0).resumo, "carteirinha 12");  // no name without Detalhes=S
  EXPECT_EQ(a.registros.commits, 2);
  // The key went with the document: the next card without one prints.
  ASSERT_TRUE(m.mSubImprimeCarteirinha("13", "Bia"));
  EXPECT_EQ(Cartoes(), 2u);
  EXPECT_EQ(Linha(1).chave, "");

  b.operador.textos.clear();
  ASSERT_TRUE(m.DefineChave("cart-12"));
  EXPECT_TRUE(m.mSubImprimeCarteirinha("12", "Ana"));
  EXPECT_EQ(Cartoes(), 2u);
  EXPECT_EQ(a.registros.linhas.size(), 2u);
  const Erro e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kJaImpresso);
  EXPECT_NE(e.texto.find("Documento já impresso em "), std::string::npos) << e.texto;
  EXPECT_NE(e.texto.find("(carteirinha 12, diário nº 1)"), std::string::npos) << e.texto;
  EXPECT_EQ(b.operador.textos, std::vector<std::string>{e.texto});
}

TEST_F(ComDiario, EmDuvidaPerguntaAoOperador) {
  diario::Documento d;
  d.chave = "cheque-000123";
  d.tipo = diario::Tipo::Cheque;
  d.estado = Estado::EmDuvida;
  d.quando = a.agora - 60'000;
  d.resumo = "cheque 000123";
  a.registros.Insere(d);

  // No: nothing printed, the first is taken as printed.
  b.operador.respostas = {false};
  ASSERT_TRUE(m.DefineChave("cheque-000123"));
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", "000123", "Salão"));
  const std::string pergunta =
      "O cheque 000123 pode ter saído às " + a.Hora(d.quando) + ". Imprimir de novo?";
  EXPECT_EQ(b.operador.textos.front(), pergunta);
  EXPECT_EQ(UltimoErro().numero, erro::kJaImpresso);
  EXPECT_EQ(b.serial.recebido, "");
  EXPECT_EQ(Linha(0).estado, Estado::Confirmado);
  EXPECT_EQ(a.registros.linhas.size(), 1u);

  // Yes: printed as a new row pointing to the first.
  a.registros.linhas[0].estado = Estado::EmDuvida;
  b.operador.textos.clear();
  b.operador.respostas = {true};
  ASSERT_TRUE(m.DefineChave("cheque-000123"));
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", "000123", "Salão"));
  EXPECT_EQ(b.operador.textos.front(), pergunta);
  ASSERT_EQ(a.registros.linhas.size(), 2u);
  EXPECT_EQ(Linha(1).anterior, 1);
  EXPECT_EQ(Linha(1).estado, Estado::Entregue);
  EXPECT_EQ(Linha(1).aparelho, "COM1");
  EXPECT_NE(b.serial.recebido.find("SAO PAULO"), std::string::npos);
}

TEST_F(ComDiario, OutroDiaAPerguntaDizAData) {
  diario::Documento d;
  d.chave = "k";
  d.tipo = diario::Tipo::Carteirinha;
  d.estado = Estado::Enviando;  // its holder died with it on the way
  d.quando = a.agora - 30 * 3'600'000;
  a.registros.Insere(d);
  b.operador.respostas = {false};
  a.registros.linhas[0].tipo = diario::Tipo::Cheque;  // checks' keys do not expire
  ASSERT_TRUE(m.DefineChave("k"));
  EXPECT_TRUE(m.mSubImprimeCarteirinha("12", "Ana"));
  EXPECT_EQ(b.operador.textos.front(), "A carteirinha 12 pode ter saído em " + a.Data(d.quando) +
                                           " às " + a.Hora(d.quando) + ". Imprimir de novo?");
  EXPECT_EQ(Cartoes(), 0u);
}

TEST_F(ComDiario, UmDocumentoQueFalhouSaiDeNovo) {
  b.paralela.falharEm = "paralela Open";
  ASSERT_TRUE(m.DefineChave("cart-9"));
  EXPECT_FALSE(m.mSubImprimeCarteirinha("9", "Ana"));
  ASSERT_EQ(a.registros.linhas.size(), 1u);
  EXPECT_EQ(Linha(0).estado, Estado::Falhou);
  EXPECT_FALSE(Linha(0).motivo.empty());
  EXPECT_EQ(a.registros.commits, 1);
  b.paralela.falharEm.clear();
  ASSERT_TRUE(m.DefineChave("cart-9"));
  EXPECT_TRUE(m.mSubImprimeCarteirinha("9", "Ana"));
  EXPECT_EQ(Cartoes(), 1u);
  ASSERT_EQ(a.registros.linhas.size(), 2u);
  EXPECT_EQ(Linha(1).anterior, 1);
  EXPECT_EQ(Linha(1).estado, Estado::Entregue);
}

TEST_F(ComDiario, OQueAImpressoraDisseDepois) {
  // A printer that answers its status: after the card it says ready (confirmado), or out of
  // paper half-way (em-duvida, and the call fails as before).
  b.armazem.valores[{"Estado", "LPT1"}] = "escpos";
  struct Caso {
    int linha;
    fakes::ImpressoraEscPos::Modo modo;
    bool ok;
    Estado estado;
  } casos[] = {
      {__LINE__, fakes::ImpressoraEscPos::Modo::Pronta, true, Estado::Confirmado},
      {__LINE__, fakes::ImpressoraEscPos::Modo::SemPapelNoMeio, false, Estado::EmDuvida},
  };
  for (const Caso& c : casos) {
    // The paper runs out ten bytes into this card.
    b.paralela.impressora = fakes::ImpressoraEscPos{c.modo, b.paralela.escrito.size() + 10};
    EXPECT_EQ(m.mSubImprimeCarteirinha("12", "Ana"), c.ok) << "linha " << c.linha;
    EXPECT_EQ(a.registros.linhas.back().estado, c.estado) << "linha " << c.linha;
  }
  EXPECT_FALSE(a.registros.linhas.back().motivo.empty());
}

TEST_F(ComDiario, ChequesPeloNumero) {
  b.armazem.valores[{"Diario", "Cheques"}] = "S";
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", " 000124 ", "Salão"));
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", "000124", "Salão"));
  EXPECT_EQ(UltimoErro().numero, erro::kJaImpresso);
  ASSERT_EQ(a.registros.linhas.size(), 1u);
  EXPECT_EQ(Linha(0).chave, "cheque-000124");
  // Without the setting a number is only a number.
  b.armazem.valores[{"Diario", "Cheques"}] = "N";
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", "000124", "Salão"));
  EXPECT_EQ(UltimoErro().numero, 0);
  EXPECT_EQ(a.registros.linhas.size(), 2u);
}

TEST_F(ComDiario, DetalhesSoQuandoPedidos) {
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", "7", "Salão Bela"));
  b.armazem.valores[{"Diario", "Detalhes"}] = "S";
  EXPECT_TRUE(m.mSubImprimeCheque("10.00", "20261224", "8", "Salão Bela"));
  EXPECT_EQ(Linha(0).resumo, "cheque 7");
  EXPECT_EQ(Linha(1).resumo, "cheque 8, valor 10.00, Salão Bela");
}

TEST_F(ComDiario, SemDiarioSoODocumentoComChaveFalha) {
  a.abre = false;
  EXPECT_TRUE(m.mSubImprimeCarteirinha("12", "Ana"));
  EXPECT_TRUE(m.mSubImprimeCarteirinha("13", "Ana"));
  EXPECT_EQ(Cartoes(), 2u);
  EXPECT_EQ(a.avisos.size(), 2u);  // the platform's warning says it once per process
  ASSERT_TRUE(m.DefineChave("cart-12"));
  EXPECT_FALSE(m.mSubImprimeCarteirinha("12", "Ana"));
  const Erro e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kSemDiario);
  EXPECT_NE(e.texto.find("está danificado"), std::string::npos) << e.texto;
  EXPECT_EQ(Cartoes(), 2u);
}

TEST_F(ComDiario, ChaveInvalida) {
  for (const std::string& chave :
       {std::string(201, 'k'), std::string("a\nb"), std::string("\xff")}) {
    EXPECT_FALSE(m.DefineChave(chave));
    EXPECT_EQ(UltimoErro().numero, erro::kChaveInvalida);
  }
  EXPECT_TRUE(m.DefineChave(std::string(200, 'k')));
  EXPECT_TRUE(m.DefineChave(""));  // cleared
  EXPECT_TRUE(m.mSubImprimeCarteirinha("12", "Ana"));
  EXPECT_EQ(Linha(0).chave, "");
}

TEST_F(ComDiario, LoteDeCaixinhasJaImpressoNaoDeixaNadaNaImpressora) {
  b.armazem.valores[{"Impressora", "Caixinha"}] = "0";  // the Epson "ImpCheque"
  b.impressoras.nomes = {"Padrao", "ImpCheque"};
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_TRUE(m.DefineChave("lote-1"));
    ASSERT_TRUE(m.mSubImpCaixinha_inicia());
    ASSERT_TRUE(m.mSubImpCaixinha_print("Salão", "1", "10.00", "Ana"));
    ASSERT_TRUE(m.mSubImpCaixinha_print("Salão", "2", "5.00", "Bia"));
    ASSERT_TRUE(m.mSubImpCaixinha_finaliza());
  }
  EXPECT_EQ(b.impressoras.documentos.size(), 1u);
  EXPECT_EQ(b.impressoras.descartados, 1);
  EXPECT_EQ(b.impressoras.DeviceName(), "Padrao");
  ASSERT_EQ(a.registros.linhas.size(), 1u);
  EXPECT_EQ(Linha(0).resumo, "2 caixinhas");
  EXPECT_EQ(Linha(0).aparelho, "ImpCheque");
  EXPECT_EQ(UltimoErro().numero, erro::kJaImpresso);
}

}  // namespace
}  // namespace quorvelt
