#include "text/Extenso.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {
namespace {

struct Caso {
  const char* valor;  // as the host passes it
  const char* texto;  // exact, trailing blank included
};

// Every join, the trailing blanks, "Cem" in each group and the rounding to centavos.
const Caso kCasos[] = {
    {"0.00", ""},
    {"0.01", "um ceNtAvo"},
    {"0.50", "ciNqueNta ceNtAvos"},
    {"1.00", "um rEal"},
    {"1.01", "um rEal e um ceNtAvo"},
    {"1.50", "um rEal e ciNqueNta ceNtAvos"},
    {"2.00", "doIs rEais"},
    {"14.00", "quAtoRze rEais"},
    {"21.50", "viNte e um rEais e ciNqueNta ceNtAvos"},
    {"99.99", "nOveNta e nOve rEais e nOveNta e nOve ceNtAvos"},
    {"100.00", "Cem rEais"},
    {"101.00", "ceNto e um rEais"},
    {"1000.00", "um mil rEais "},
    {"1000.50", "um mil rEais ciNqueNta ceNtAvos"},
    {"1001.00", "um mil e um rEais"},
    {"1100.00", "um mil e Cem rEais"},
    {"1234.56", "um mil e dUzeNtos e triNta e quAtro rEais e ciNqueNta e seis ceNtAvos"},
    {"100000.00", "Cem mil rEais "},
    {"1000000.00", "um mIlhao de rEais "},
    {"1000000.50", "um mIlhao de rEais ciNqueNta ceNtAvos"},
    {"1000001.00", "um mIlhao e um rEais"},
    {"1500000.00", "um mIlhao e quInheNtos mil rEais "},
    {"2345678.91",
     "doIs mIlhoes, trEzeNtos e quAreNta e ciNco mil e seiSceNtos e sEteNta e oIto rEais e "
     "nOveNta e um ceNtAvos"},
    {"1000000001.00", "um bIlhao e um rEais"},
    {"1500000000.00", "um bIlhao e quInheNtos mIlhoes de rEais "},
    {"1000200200.00", "um bIlhao, dUzeNtos mil e dUzeNtos rEais"},
    {"1000000000", "um bIlhao de rEais "},
    {"2000000000.50", "doIs bIlhoes de rEais ciNqueNta ceNtAvos"},
    {"1001000000", "um bIlhao e um mIlhao de rEais "},
    {"1001001001.01", "um bIlhao, um mIlhao, um mil e um rEais e um ceNtAvo"},
    {"100100100", "Cem mIlhoes, Cem mil e Cem rEais"},
    {"717.16", "sEtEceNtos e dEzeSsEte rEais e dEzeSseis ceNtAvos"},
    {"99999999999.99",
     "nOveNta e nOve bIlhoes, nOvEceNtos e nOveNta e nOve mIlhoes, nOvEceNtos e nOveNta e nOve "
     "mil e nOvEceNtos e nOveNta e nOve rEais e nOveNta e nOve ceNtAvos"},
    // Centavos: halves away from zero on the four-decimal amount, which itself is the text
    // rounded to four places with halves to even; never a binary double.
    {"0.005", "um ceNtAvo"},
    {"0.995", "um rEal"},
    {"1.005", "um rEal e um ceNtAvo"},
    {"2.675", "doIs rEais e seSseNta e oIto ceNtAvos"},
    {"0.00495", "um ceNtAvo"},  // 0.0050 at four places
    {"0.004949", ""},           // 0.0049 at four places
    {"1234,56", "um mil e dUzeNtos e triNta e quAtro rEais"},
    {"  12 3", "ceNto e viNte e tres rEais"},
    {"abc", ""},
    {"-0", ""},
};

TEST(Extenso, TabelaDeValores) {
  for (const auto& c : kCasos) {
    EXPECT_EQ(Extenso(LeValor(c.valor)), c.texto) << "valor " << c.valor;
  }
}

TEST(Extenso, Grupos) {
  const std::pair<int, const char*> casos[] = {
      {0, ""},
      {1, "um"},
      {10, "dez"},
      {19, "dEzEnOve"},
      {20, "viNte"},
      {21, "viNte e um"},
      {100, "Cem"},
      {101, "ceNto e um"},
      {110, "ceNto e dez"},
      {115, "ceNto e quiNze"},
      {121, "ceNto e viNte e um"},
      {200, "dUzeNtos"},
      {345, "trEzeNtos e quAreNta e ciNco"},
      {454, "quAtrOceNtos e ciNqueNta e quAtro"},
      {999, "nOvEceNtos e nOveNta e nOve"},
  };
  for (const auto& [n, texto] : casos) EXPECT_EQ(ExtensoGrupo(n), texto) << n;
  for (int n : {-1, 1000}) {
    try {
      ExtensoGrupo(n);
      ADD_FAILURE() << n << " aceito";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), erro::kValorInvalido);
    }
  }
}

// The edges of what a check can carry, on the currency value itself and on the host's text.
TEST(Extenso, ForaDaFaixa) {
  constexpr Moeda kMax = std::numeric_limits<Moeda>::max();
  constexpr Moeda kMin = std::numeric_limits<Moeda>::min();
  EXPECT_EQ(Extenso(-49), "");  // -0.0049 is no centavo at all
  EXPECT_EQ(Extenso(kMaiorExtenso + 49).substr(0, 23), "nOveNta e nOve bIlhoes,");
  const std::pair<Moeda, int> moedas[] = {
      {-50, erro::kValorNegativo},
      {kMin, erro::kValorNegativo},
      {kMaiorExtenso + 50, erro::kValorGrande},
      {kMax, erro::kValorGrande},
  };
  for (const auto& [m, numero] : moedas) {
    try {
      Extenso(m);
      ADD_FAILURE() << m << " aceito";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), numero) << m;
      EXPECT_EQ(f.descricao(), erro::Mensagem(numero));
    }
  }
  const std::pair<const char*, int> textos[] = {
      {"-5", erro::kValorNegativo},
      {"-0.00001", erro::kValorNegativo},  // below zero as read, though it rounds to zero
      {"100000000000", erro::kValorGrande},
      {"99999999999.995", erro::kValorGrande},
      {"99999999999.99495", erro::kValorGrande},  // 0.9950 at four places, then a centavo up
      {"99999999999999999999999", erro::kValorGrande},
  };
  for (const auto& [texto, numero] : textos) {
    try {
      LeValor(texto);
      ADD_FAILURE() << texto << " aceito";
    } catch (const Falha& f) {
      EXPECT_EQ(f.numero(), numero) << texto;
    }
  }
  EXPECT_EQ(LeValor("99999999999.9949"), kMaiorExtenso + 49);
}

TEST(Extenso, AcrescentaAoBuffer) {
  std::string s = "R$ ";
  ExtensoEm(LeValor("1000"), s);
  EXPECT_EQ(s, "R$ um mil rEais ");
}

}  // namespace
}  // namespace quorvelt
