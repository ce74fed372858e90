#include "text/QuebraLinha.h"

#include <gtest/gtest.h>

#include <string>

#include "text/Utf8.h"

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

// No amount in words has width + 1 characters with a capital at the width, so this cut is
// proven on the routine itself, at the check's two widths and at the smallest ones: the first
// line keeps the width's characters and a hyphen, the second holds the one character left.
TEST(QuebraLinha, CapitalNaLarguraComUmCaractereAMais) {
  struct Caso {
    int largura;
    std::string texto;
    std::string l2;
  } casos[] = {
      {1, "Ax", "X " + Estrelas(71)},
      {2, "eSx", "X " + Estrelas(71)},
      {4, "abcDE", "E " + Estrelas(71)},
      {6, "um miL ", " " + Estrelas(72)},  // the character left is a blank: nothing but stars
      {60, std::string(59, 'a') + "Ne", "E " + Estrelas(71)},
      {60, "um mil e dUzeNtos e triNta e quAtro rEais e ciNqueNta e sEtEc", "C " + Estrelas(71)},
      {87, std::string(43, 'a') + " " + std::string(42, 'b') + "Tz", "Z " + Estrelas(71)},
  };
  for (const auto& c : casos) {
    ASSERT_EQ(utf8::Comprimento(c.texto), static_cast<std::size_t>(c.largura) + 1) << c.texto;
    const std::string primeiros = c.texto.substr(0, static_cast<std::size_t>(c.largura));
    EXPECT_EQ(QuebraLinha(c.texto, c.largura), primeiros + "-") << c.texto;
    const auto r = Linhas(c.texto, c.largura);
    EXPECT_EQ(r.l1, utf8::Maiusculas(primeiros) + "-") << c.texto;
    EXPECT_EQ(r.l2, c.l2) << c.texto;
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
