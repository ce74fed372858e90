#include "jobs/LinhasCaixinha.h"

#include <gtest/gtest.h>

#include "jobs/Cheque.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"
#include "text/Extenso.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

// 24/12/2026 09:05:07 in a Brazilian locale, as the bench's clock and locale give it.
const CarimboCaixinha kBrasil{"24/12/2026", "09:05:07", ".", ","};

// The whole slips of "Salao Bela" (10 characters), code "123", amount 12.5, for "Ana".
const std::vector<std::string> kEpson{
    "Salao Bela                       123",
    "24/12/2026  09:05:07        R$ 12,50",
    "------------------------------------",
    "Obrigado! ",
    "",
    "Ana e sua equipe agradecem o seu ",
    "reconhecimento e espera satisfaze-lo",
    "cada vez melhor! ",
    "",
    "Deixe aqui sua mensagem...",
    "",
    "____________________________________",
    "",
    "____________________________________",
    "",
    "____________________________________",
    "",
    "____________________________________",
    "",
    "",
    "====================================",
    "",
};
const std::vector<std::string> kSerial{
    "Salao Bela                           123",
    "24/12/2026  09:05:07            R$ 12,50",
    "----------------------------------------",
    "Obrigado! ",
    "",
    "Ana e sua equipe agradecem o seu ",
    "reconhecimento e espera satisfaze-lo",
    "cada vez melhor! ",
    "",
    "Deixe aqui sua mensagem...",
    "________________________________________",
    "________________________________________",
    "________________________________________",
    "________________________________________",
    "",
    "========================================",
    "",
};

TEST(LinhasCaixinha, SlipsInteirosNasDuasLarguras) {
  const TextosCaixinha t{"Salao Bela", "123", "12.5", "Ana"};
  EXPECT_EQ(LinhasCaixinha(ModeloEpson(), t, kBrasil), kEpson);
  EXPECT_EQ(LinhasCaixinha(ModeloSerial(), t, kBrasil), kSerial);
}

// The lines that vary with the host's texts; every other line stays as in the slips above.
struct Caso {
  const char* nome;
  bool epson;
  TextosCaixinha textos;
  CarimboCaixinha carimbo;
  std::string cabecalho, data, prof;  // lines 1, 2 and 6
};
void PrintTo(const Caso& c, std::ostream* o) {
  *o << c.nome;
}

class Variacoes : public testing::TestWithParam<Caso> {};

TEST_P(Variacoes, LinhasVariaveis) {
  const Caso& c = GetParam();
  std::vector<std::string> esperado = c.epson ? kEpson : kSerial;
  esperado[0] = c.cabecalho;
  esperado[1] = c.data;
  esperado[5] = c.prof;
  const auto linhas = LinhasCaixinha(c.epson ? ModeloEpson() : ModeloSerial(), c.textos, c.carimbo);
  ASSERT_TRUE(linhas.has_value());
  EXPECT_EQ(*linhas, esperado);
  const std::size_t largura = c.epson ? 36 : 40;
  EXPECT_EQ(utf8::Comprimento((*linhas)[0]), largura);
  EXPECT_EQ(utf8::Comprimento((*linhas)[1]), largura);
}

const std::string kProf = "Ana e sua equipe agradecem o seu ";

INSTANTIATE_TEST_SUITE_P(
    Caixinha, Variacoes,
    testing::Values(
        Caso{"NomeAcentuadoContaCaracteres",
             true,
             {"Salão Éden", "007", "12.5", "Ana"},
             kBrasil,
             "Salão Éden                       007",
             "24/12/2026  09:05:07        R$ 12,50",
             kProf},
        Caso{"NomeECodigoDe36SemBranco",
             true,
             {"Salao de Beleza Estrela do Oriente", "99", "12.5", "Ana"},
             kBrasil,
             "Salao de Beleza Estrela do Oriente99",
             "24/12/2026  09:05:07        R$ 12,50",
             kProf},
        Caso{"NomeECodigoDe40NoSerial",
             false,
             {"Salao de Beleza Estrela do Oriente Ltda", "9", "12.5", "Ana"},
             kBrasil,
             "Salao de Beleza Estrela do Oriente Ltda9",
             "24/12/2026  09:05:07            R$ 12,50",
             kProf},
        Caso{"ValorVazioEZero",
             true,
             {"Salao Bela", "123", "", "Ana"},
             kBrasil,
             "Salao Bela                       123",
             "24/12/2026  09:05:07         R$ 0,00",
             kProf},
        Caso{"BrancosEntreOsAlgarismos",
             false,
             {"Salao Bela", "123", "1 250.5", "Ana"},
             kBrasil,
             "Salao Bela                           123",
             "24/12/2026  09:05:07         R$ 1.250,50",
             kProf},
        Caso{"MilharEMeioCentavoParaCima",
             true,
             {"Salao Bela", "123", " 1234.565", "Ana"},
             kBrasil,
             "Salao Bela                       123",
             "24/12/2026  09:05:07     R$ 1.234,57",
             kProf},
        Caso{"ValorQueCabeExato",
             true,
             {"Salao Bela", "123", "12345678.9", "Ana"},
             kBrasil,
             "Salao Bela                       123",
             "24/12/2026  09:05:07R$ 12.345.678,90",
             kProf},
        Caso{"OutraLocalidade",
             false,
             {"Salao Bela", "123", "-2206.345", "Ana"},
             {"2026-12-24", "23.59.00", ",", "."},
             "Salao Bela                           123",
             "2026-12-24  23.59.00        R$ -2,206.35",
             kProf},
        Caso{"ProfLongoNaoECortado",
             true,
             {"Salao Bela", "123", "12.5", "Maria Aparecida dos Santos Oliveira"},
             kBrasil,
             "Salao Bela                       123",
             "24/12/2026  09:05:07        R$ 12,50",
             "Maria Aparecida dos Santos Oliveira e sua equipe agradecem o seu "},
        // ESC @ would reset the printer and BEL ring it; only the printable text is left.
        Caso{"ControlesRemovidosNoEpson",
             true,
             {"Salao\x1b@ Bela", "1\r\n23", "12.5", "A\x07na\x7f"},
             kBrasil,
             "Salao@ Bela                      123",
             "24/12/2026  09:05:07        R$ 12,50",
             kProf},
        Caso{"ControlesRemovidosNoSerial",
             false,
             {"\x1b"
              "EBela",
              "\x0c"
              "12",
              "12.5",
              "\x1bi"
              "Ana"},
             kBrasil,
             "EBela                                 12",
             "24/12/2026  09:05:07            R$ 12,50",
             "iAna e sua equipe agradecem o seu "},
        // A name ending in a lead byte right against a code of continuation bytes: they stay
        // three characters, each a replacement character, so the header keeps its width.
        Caso{"BytesSoltosNaoSeJuntam",
             true,
             {"Salao de Beleza Estrela do Orient\xE2", "\x82\xAC", "12.5", "Ana\xC3"},
             kBrasil,
             "Salao de Beleza Estrela do Orient\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
             "24/12/2026  09:05:07        R$ 12,50",
             "Ana\xEF\xBF\xBD e sua equipe agradecem o seu "}),
    [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });

// Slips that do not fit their width produce nothing at all.
struct Excesso {
  const char* nome;
  bool epson;
  TextosCaixinha textos;
};
void PrintTo(const Excesso& c, std::ostream* o) {
  *o << c.nome;
}

class NaoCabe : public testing::TestWithParam<Excesso> {};

TEST_P(NaoCabe, NenhumaLinha) {
  const Excesso& c = GetParam();
  EXPECT_EQ(LinhasCaixinha(c.epson ? ModeloEpson() : ModeloSerial(), c.textos, kBrasil),
            std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Caixinha, NaoCabe,
    testing::Values(
        Excesso{"NomeECodigoDe37NoEpson",
                true,
                {"Salao de Beleza Estrela do Oriente", "999", "12.5", "Ana"}},
        Excesso{"NomeECodigoDe41NoSerial",
                false,
                {"Salao de Beleza Estrela do Oriente Ltda", "99", "12.5", "Ana"}},
        Excesso{"ValorLongoDemaisNoEpson", true, {"Salao Bela", "123", "123456789.9", "Ana"}},
        Excesso{"ValorLongoDemaisNoSerial", false, {"Salao Bela", "123", "123456789012.5", "Ana"}}),
    [](const testing::TestParamInfo<Excesso>& i) { return std::string(i.param.nome); });

// "12,50" would print R$ 12,00 by its prefix: a slip whose amount is not wholly a number is
// refused, on both printers, with the text quoted.
TEST(LinhasCaixinha, ValorQueNaoEhNumeroEhRecusado) {
  for (const char* valor : {"12,50", "1.234,56", "1e3", "NaN", "-", "5 reais"}) {
    for (const ModeloCaixinha* m : {&ModeloEpson(), &ModeloSerial()}) {
      try {
        LinhasCaixinha(*m, {"Salao Bela", "123", valor, "Ana"}, kBrasil);
        ADD_FAILURE() << "aceitou " << valor;
      } catch (const Falha& f) {
        EXPECT_EQ(f.numero(), erro::kValorIlegivel) << valor;
        EXPECT_NE(f.descricao().find("\"" + std::string(valor) + "\""), std::string::npos)
            << f.descricao();
      }
    }
  }
}

// A host that passes one amount text to a slip and to a check sees one amount on both: the
// slip reads it as the check does, to four decimals (halves to the even) and then to centavos.
TEST(LinhasCaixinha, ValorLidoComoNoCheque) {
  const std::pair<const char*, const char*> casos[] = {
      {"1.00495", "1,01"},         // 1.0050 first, so up
      {"1.00485", "1,00"},         // 1.0048 first, so down
      {"2.675", "2,68"},           // exact decimal, no binary rounding
      {"0.01495", "0,02"},         // 0.0150 first
      {"0.000049", "0,00"},        // 0.0000
      {"1234.56785", "1.234,57"},  // 1234.5678
      {"99.994999", "100,00"},     // 99.9950 first, then up
  };
  for (const auto& [texto, valor] : casos) {
    const TextosCaixinha t{"Salao Bela", "123", texto, "Ana"};
    const auto linhas = LinhasCaixinha(ModeloSerial(), t, kBrasil);
    ASSERT_TRUE(linhas.has_value()) << texto;
    const std::string fim = "R$ " + std::string(valor);
    EXPECT_EQ((*linhas)[1].substr((*linhas)[1].size() - fim.size()), fim) << texto;
    // The check's figures, with its separators swapped back.
    const std::string cheque =
        utf8::SemBrancos(CampoValor(LeValor(texto), Separadores{",", ".", "/"}));
    EXPECT_EQ(cheque, "(" + std::string(valor) + ")") << texto;
  }
}

TEST(LinhasCaixinha, CarimboDoRelogioEDaLocalidade) {
  fakes::FakeRelogio relogio;
  fakes::FakeLocalidade localidade;
  relogio.agora = {2027, 1, 2, 0, 0, 59};
  localidade.hora = "h";
  const CarimboCaixinha c = Carimbo(relogio, localidade);
  EXPECT_EQ(c.data, "02/01/2027");
  EXPECT_EQ(c.hora, "00h00h59");
  EXPECT_EQ(c.milhar, ".");
  EXPECT_EQ(c.decimal, ",");
}

}  // namespace
}  // namespace quorvelt
