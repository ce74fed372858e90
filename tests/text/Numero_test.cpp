#include "text/Numero.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {
namespace {

struct CasoLeitura {
  const char* texto;
  const char* esperado;  // sign, integer digits, "." fraction digits, as exact text
};

std::string Texto(const Decimal& d) {
  return (d.negativo ? "-" : "") + (d.inteiro.empty() ? std::string("0") : d.inteiro) +
         (d.fracao.empty() ? "" : "." + d.fracao);
}

TEST(LeNumero, LePrefixoNumerico) {
  const CasoLeitura casos[] = {
      {"", "0"},
      {"abc", "0"},
      {"1234.56", "1234.56"},
      {"1234,56", "1234"},
      {" 1 2\t3\n4 ", "1234"},
      {"-5", "-5"},
      {"+7.50", "7.5"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-0", "0"},
      {"1e400", "1"},
      {"12.3.4", "12.3"},
      {"--5", "0"},
      {"0012.3400", "12.34"},
      {"- 3", "-3"},
      {"NaN", "0"},
      {"\r5", "0"},
      {"99999999999.995", "99999999999.995"},
  };
  for (const auto& c : casos) EXPECT_EQ(Texto(LeNumero(c.texto)), c.esperado) << c.texto;
  EXPECT_DOUBLE_EQ(ParaDouble(LeNumero("1234.5")), 1234.5);
  EXPECT_EQ(ParaDouble(LeNumero(std::string(400, '9'))), HUGE_VAL);
}

// A host's amount is taken only when the reading takes all of it, and then with the value the
// prefix reading has always given it; blanks, tabs and line feeds count for nothing anywhere.
TEST(LeValorCompleto, AceitaSoONumeroInteiroDoTextoComOValorDeSempre) {
  const CasoLeitura aceitos[] = {
      {"1234.56", "1234.56"},
      {" 12.50 ", "12.5"},
      {"1 234.56", "1234.56"},
      {"\t7\n", "7"},
      {"+5", "5"},
      {"-5", "-5"},
      {"- 3", "-3"},
      {"5.", "5"},
      {".5", "0.5"},
      {"007", "7"},
      {"0", "0"},
      {"-0", "0"},
      {"0012.3400", "12.34"},
      {"2.675", "2.675"},
      {"99999999999.995", "99999999999.995"},
      {"1 2\t3\n4", "1234"},
      {"0.000049", "0.000049"},
  };
  for (const auto& c : aceitos) {
    EXPECT_TRUE(NumeroCompleto(c.texto)) << c.texto;
    EXPECT_EQ(Texto(LeValorCompleto(c.texto)), c.esperado) << c.texto;
    EXPECT_EQ(Texto(LeValorCompleto(c.texto)), Texto(LeNumero(c.texto))) << c.texto;
  }
}

TEST(LeValorCompleto, RecusaOTextoQueDizMaisQueONumeroCitandoO) {
  const std::string dica =
      "\" não é um número (o separador decimal é o ponto, sem separador de "
      "milhar: 1234.56)";
  const std::pair<std::string, std::string> recusados[] = {
      {"", ""},
      {" ", " "},
      {"\t\n", "??"},
      {"abc", "abc"},
      {"12,50", "12,50"},  // the locale's decimal comma: 12 by the prefix
      {"1.234,56", "1.234,56"},
      {"1e3", "1e3"},
      {"0x10", "0x10"},
      {"NaN", "NaN"},
      {".", "."},
      {"-", "-"},
      {"+", "+"},
      {"--5", "--5"},
      {"5.5.5", "5.5.5"},
      {"12\r", "12?"},  // a carriage return is no blank of the reading
      {"R$ 12.50", "R$ 12.50"},
      {"12.50 reais", "12.50 reais"},
      {"1_000", "1_000"},
      {"\xD9\xA1\xD9\xA2", "\xD9\xA1\xD9\xA2"},  // digits of another script
      {"5\x1b[2J", "5?[2J"},
      {"12\xC2\x85", "12?"},  // a C1 control
      {"7\xFF", "7\xEF\xBF\xBD"},
      {std::string(40, '1') + "x", std::string(30, '1') + "..."},
  };
  for (const auto& [texto, citado] : recusados) {
    EXPECT_FALSE(NumeroCompleto(texto)) << texto;
    try {
      LeValorCompleto(texto);
      ADD_FAILURE() << "aceitou \"" << texto << "\"";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kValorIlegivel) << texto;
      EXPECT_EQ(f.descricao(), "O valor \"" + citado + dica) << texto;
    }
  }
}

TEST(SoBrancos, SoBrancoTabulacaoEFimDeLinha) {
  const std::pair<const char*, bool> casos[] = {
      {"", true}, {" ", true}, {" \t\n ", true}, {"\r", false}, {" 0 ", false}, {"\xC2\xA0", false},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(SoBrancos(texto), esperado) << texto;
}

TEST(ParaInteiro, ArredondaMetadesParaOPar) {
  const std::pair<const char*, int> casos[] = {
      {"3", 3},     {"-1", -1},  {" 4 ", 4},     {"2.5", 2},         {"3.5", 4},
      {"-2.5", -2}, {"2.51", 3}, {"1e3", 1000},  {"-32768", -32768}, {"32767", 32767},
      {"0.4", 0},   {"+6", 6},   {"12.5e-1", 1}, {"0e99999", 0},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(ParaInteiro(texto), esperado) << texto;
}

TEST(ParaInteiro, RecusaOQueNaoENumeroOuNaoCabe) {
  const std::pair<const char*, int> casos[] = {
      {"", 13},   {"x", 13},    {"COM1", 13}, {"1,5", 13},   {"2.5x", 13},        {" ", 13},
      {"1e", 13}, {"70000", 6}, {"32768", 6}, {"-32769", 6}, {"1e9999999999", 6},
  };
  for (const auto& [texto, numero] : casos) {
    try {
      ParaInteiro(texto);
      ADD_FAILURE() << "aceitou " << texto;
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), numero) << texto;
    }
  }
}

TEST(ParaMoeda, QuatroCasasComMetadeParaOPar) {
  const std::pair<const char*, Moeda> casos[] = {
      {"1.005", 10050},
      {"2.675", 26750},
      {"0.995", 9950},
      {"1.00005", 10000},
      {"1.00015", 10002},
      {"1.000051", 10001},
      {"-1.00015", -10002},
      {"0", 0},
      {"922337203685477.5807", INT64_MAX},
      {"-922337203685477.5808", INT64_MIN},
  };
  for (const auto& [texto, esperado] : casos) {
    EXPECT_EQ(ParaMoeda(LeNumero(texto)), esperado) << texto;
  }
  EXPECT_FALSE(ParaMoeda(LeNumero("922337203685477.5808")));
  EXPECT_FALSE(ParaMoeda(LeNumero(std::string(400, '9'))));
  EXPECT_EQ(Texto(DeMoeda(INT64_MIN)), "-922337203685477.5808");
  EXPECT_EQ(Texto(DeMoeda(26750)), "2.675");
}

TEST(FormataValor, AgrupaEArredondaCentavosParaLongeDoZero) {
  struct Caso {
    const char* texto;
    const char* milhar;
    const char* decimal;
    const char* esperado;
  };
  const Caso casos[] = {
      {"1234.5", ",", ".", "1,234.50"},
      {"1234.5", ".", ",", "1.234,50"},
      {"", ".", ",", "0,00"},
      {"0.005", ",", ".", "0.01"},
      {"2.675", ",", ".", "2.68"},
      {"9999.995", ",", ".", "10,000.00"},
      {"1000000", ",", ".", "1,000,000.00"},
      {"-1234.5", ",", ".", "-1,234.50"},
      {"-0.001", ",", ".", "0.00"},
      {"999", ",", ".", "999.00"},
      {"12,50", ".", ",", "12,00"},
      {"1000", "\xC2\xA0", ",",
       "1\xC2\xA0"
       "000,00"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(FormataValor(LeNumero(c.texto), c.milhar, c.decimal), c.esperado) << c.texto;
  }
}

}  // namespace
}  // namespace quorvelt
