// Host texts of 1 MB through the methods, longer than any argument a program can receive: each
// is printed whole where its job keeps it whole, or refused with nothing on the device.

#include <gtest/gtest.h>

#include <functional>

#include "control/ModPrint.h"
#include "settings/Compartilhadas.h"
#include "tests/control/Salao.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

using fakes::Bancada;

const std::string k1M(1 << 20, 'm');
const std::string kNoves1M(1 << 20, '9');

struct Caso {
  const char* nome;
  std::vector<std::pair<std::string, std::string>> chaves;  // "Secao/Chave", value
  std::function<bool(ModPrint&)> chama;
  bool resultado;
  std::function<void(const Bancada&)> confere;
};
void PrintTo(const Caso& c, std::ostream* o) {
  *o << c.nome;
}

bool Contem(const std::string& s, const std::string& parte) {
  return s.find(parte) != std::string::npos;
}

class TextosGrandes : public testing::TestWithParam<Caso> {};

TEST_P(TextosGrandes, InteirosOuRecusados) {
  const Caso& c = GetParam();
  Bancada b;
  teste::PreparaSalao(b, c.chaves);
  ModPrint m = ModPrintInterno::Cria(b.plataforma);
  EXPECT_EQ(c.chama(m), c.resultado);
  // Whatever happened, no document is left open and the port is closed.
  EXPECT_FALSE(b.impressoras.temAberto);
  EXPECT_FALSE(b.serial.aberta);
  EXPECT_FALSE(b.paralela.aberta);
  c.confere(b);
}

bool Caixinha(ModPrint& m, const std::string& salao, const std::string& prof) {
  bool ok = m.mSubImpCaixinha_inicia();
  ok = m.mSubImpCaixinha_print(salao, "1", "5", prof) && ok;
  return m.mSubImpCaixinha_finaliza() && ok;
}

INSTANTIATE_TEST_SUITE_P(
    Metodos, TextosGrandes,
    testing::Values(
        // The professional's name is never cut: the whole megabyte goes down the line, in
        // pieces no larger than the port's buffer.
        Caso{"CaixinhaProfNaSerial",
             {{"Impressora/Caixinha", "0"}},
             [](ModPrint& m) { return Caixinha(m, "Bela", k1M); },
             true,
             [](const Bancada& b) {
               EXPECT_TRUE(Contem(b.serial.recebido, "\r\n" + k1M + " e sua equipe agradecem"));
               for (const auto& s : b.serial.saidas) EXPECT_LE(s.size(), 512u);
             }},
        // A salon name that cannot fit the header leaves its slip out whole; the batch, with
        // no slip left, sends nothing.
        Caso{"CaixinhaSalaoNoEpson",
             {{"Impressora/Caixinha", "1"}},
             [](ModPrint& m) { return Caixinha(m, k1M, "Ana"); },
             false,
             [](const Bancada& b) {
               EXPECT_TRUE(b.impressoras.documentos.empty());
               EXPECT_FALSE(b.impressoras.temAberto);
             }},
        Caso{"ChequeFavorecidoNaSerial",
             {{"Impressora/Cheque", "0"}},
             [](ModPrint& m) { return m.mSubImprimeCheque("12.5", "20261224", "1", k1M); },
             true,
             [](const Bancada& b) {
               EXPECT_TRUE(Contem(b.serial.recebido, "\n\n" + k1M + "\n\n"));
             }},
        Caso{"ChequeValorNaSerial",
             {{"Impressora/Cheque", "0"}},
             [](ModPrint& m) { return m.mSubImprimeCheque(kNoves1M, "20261224", "1", "Ana"); },
             false,
             [](const Bancada& b) {
               EXPECT_EQ(b.serial.recebido, "");
               ASSERT_EQ(b.operador.textos.size(), 1u);
               EXPECT_TRUE(Contem(b.operador.textos[0], ":0000030002"))
                   << b.operador.textos[0].substr(0, 200);
             }},
        Caso{"ChequeNumeroEDataNaPagina",
             {{"Impressora/Cheque", "1"}},
             [](ModPrint& m) { return m.mSubImprimeCheque("12.5", k1M, k1M, "Ana"); },
             false,
             [](const Bancada& b) {
               // The date is no date: refused before the operator is asked for a check.
               EXPECT_TRUE(b.impressoras.documentos.empty());
               ASSERT_EQ(b.operador.textos.size(), 1u);
               EXPECT_TRUE(Contem(b.operador.textos[0], ":0000030003"));
               // The date is quoted back shortened: a page of text is no message.
               EXPECT_TRUE(Contem(b.operador.textos[0], "\"" + k1M.substr(0, 20) + "...\""));
               EXPECT_LT(b.operador.textos[0].size(), 200u);
             }},
        Caso{"ChequeNumeroNaPagina",
             {{"Impressora/Cheque", "1"}},
             [](ModPrint& m) { return m.mSubImprimeCheque("12.5", "20261224", k1M, "Ana"); },
             true,
             [](const Bancada& b) {
               ASSERT_EQ(b.impressoras.documentos.size(), 1u);
               EXPECT_EQ(b.impressoras.documentos[0].impressora, "ImpChq");
               ASSERT_EQ(b.operador.textos.size(), 1u);
               EXPECT_TRUE(Contem(b.operador.textos[0], "[" + k1M + "]"));
             }},
        Caso{"CarteirinhaPplbNome",
             {{"ImpCart/Tipo", "0"}},
             [](ModPrint& m) { return m.mSubImprimeCarteirinha("12", k1M); },
             true,
             [](const Bancada& b) {
               ASSERT_EQ(b.impressoras.documentos.size(), 1u);
               ASSERT_EQ(b.impressoras.documentos[0].linhas.size(), 13u);
               EXPECT_TRUE(b.impressoras.documentos[0].linhas[7] ==
                           "A122,203,0,4,1,1,N,\"" + k1M + "\"");
             }},
        Caso{"CarteirinhaPplaCodigo",
             {{"ImpCart/Tipo", "2"}},
             [](ModPrint& m) { return m.mSubImprimeCarteirinha(kNoves1M, "Ana"); },
             true,
             [](const Bancada& b) {
               EXPECT_TRUE(Contem(b.paralela.escrito, "1D5300000150095" + kNoves1M + "\r\nE\r\n"));
             }},
        // Bars that cannot fit the page: no bar drawn, nothing left open.
        Caso{"CarteirinhaLaserCodigo",
             {{"ImpCart/Tipo", "3"}},
             [](ModPrint& m) { return m.mSubImprimeCarteirinha(kNoves1M, "Ana"); },
             false,
             [](const Bancada& b) {
               EXPECT_TRUE(b.impressoras.documentos.empty());
               for (const auto& c : b.impressoras.chamadas)
                 EXPECT_EQ(c.rfind("Line", 0), std::string::npos) << c;
             }}),
    [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt
