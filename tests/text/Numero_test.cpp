#include "text/Numero.h"

#include <gtest/gtest.h>

#include <cmath>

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
