#pragma once
// Cutting the amount in words into the check's two lines. Words break only at a blank or after
// a capital that marks a hyphenation point; the lines are printed upper-cased and filled with
// "*" so nothing can be written after the amount.

#include <string>
#include <string_view>

namespace quorvelt {

// The first line of `vTexto`: the whole text when it has at most `vTamanho` characters;
// otherwise the longest start of at most `vTamanho` characters that ends in a blank (kept), or
// that ends in a capital A to Z, followed by "-"; "-" alone when there is neither.
std::string QuebraLinha(std::string_view vTexto, int vTamanho);

// The two words lines of a check, upper-cased: the first is at most `largura` + 1 characters
// (the whole text, a blank and "*" to that length when it fits; otherwise QuebraLinha's cut);
// the second is the next at most 72 characters without blanks at its ends, a blank and "*" to
// 73 characters. What is left after those is not printed. A negative width counts as 0.
struct LinhasExtenso {
  std::string l1, l2;
};
LinhasExtenso Linhas(std::string_view texto, int largura);

inline constexpr int kLarguraSerial = 87;
inline constexpr int kLarguraPagina = 60;
inline constexpr int kLarguraSegunda = 72;

}  // namespace quorvelt
