#include "text/QuebraLinha.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvelt {
namespace {

std::string Estrelas(std::size_t n) {
  return std::string(n, '*');
}

TEST(QuebraLinha, Cortes) {
  struct Caso {
    const char* texto;
    int tamanho;
    const char* linha;
  } casos[] = {
      {"Cem rEais", 9, "Cem rEais"},          // fits whole
      {"um mil rEais e dez", 7, "um mil "},   // a blank at the width stays
      {"quAtrOceNtos", 3, "quA-"},            // a capital at the width
      {"quAtrOceNtos", 5, "quA-"},            // lower case: back to the capital
      {"quAtrOceNtos", 8, "quAtrO-"},         //
      {"dEzeSsEte rEais", 11, "dEzeSsEte "},  // the blank before the capital is nearer
      {"abcDe", 4, "abcD-"},                  // width + 1 characters
      {"abcdef", 3, "-"},                     // n reaches 0
      {"abÁc", 3, "-"},                       // accented capitals mark nothing
      {"ação ab", 5, "ação "},                // characters, not bytes
      {"ação ab", 4, "-"},                    //
  };
  for (const auto& c : casos) {
    EXPECT_EQ(QuebraLinha(c.texto, c.tamanho), c.linha) << c.texto << " / " << c.tamanho;
  }
}

TEST(QuebraLinha, DuasLinhas) {
  const std::string longo = "x " + [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "abcdefghi ";
    return s;
  }();
  struct Caso {
    std::string texto;
    int largura;
    std::string l1, l2;
  } casos[] = {
      {"Cem rEais", 60, "CEM REAIS " + Estrelas(51), " " + Estrelas(72)},
      {"Cem rEais", 87, "CEM REAIS " + Estrelas(78), " " + Estrelas(72)},
      {"um mil e Cem rEais", 9, "UM MIL E ", "CEM REAIS " + Estrelas(63)},
      {"um mil e quAtrOceNtos rEais", 12, "UM MIL E QUA-", "TROCENTOS REAIS " + Estrelas(57)},
      {"abcDe", 4, "ABCD-", "E " + Estrelas(71)},
      {"abcdef", 3, "-", "ABCDEF " + Estrelas(66)},
      {"abcdef", 6, "ABCDEF ", " " + Estrelas(72)},  // exactly the width
      // No room: nothing fits on the first line, everything goes to the second.
      {"abc", -5, "-", "ABC " + Estrelas(69)},
      {"", -1, " ", " " + Estrelas(72)},
      // What does not fit on the second line is not printed.
      {longo, 2, "X ", "ABCDEFGHI ABCDEFGHI ABCDEFGHI ABCDEFGHI ABCDEFGHI ABCDEFGHI ABCDEFGHI AB "},
  };
  for (const auto& c : casos) {
    const auto r = Linhas(c.texto, c.largura);
    EXPECT_EQ(r.l1, c.l1) << c.texto;
    EXPECT_EQ(r.l2, c.l2) << c.texto;
    EXPECT_EQ(r.l2.size(), 73u) << c.texto;
  }
}

}  // namespace
}  // namespace quorvelt
