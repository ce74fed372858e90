#pragma once
// Reading numbers out of host texts and formatting amounts, on exact decimal digits: a text that
// states 2.675 is 2.675, never the binary double nearest to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelt {

// An exact decimal number as read from a text.
struct Decimal {
  bool negativo = false;
  std::string inteiro;  // digits, no leading zeros; "" is zero
  std::string fracao;   // digits after the point, no trailing zeros
  bool zero() const { return inteiro.empty() && fracao.empty(); }
};

// Numeric-prefix reading: blanks, tabs and line feeds are ignored wherever they stand; an
// optional sign, digits, and an optional "." with digits are read as far as they go; a text
// with no leading number reads as 0. "," ends the number.
Decimal LeNumero(std::string_view texto);

// Whether the numeric-prefix reading takes the whole text: a number with at least one digit,
// and after it nothing but the blanks, tabs and line feeds the reading ignores. "12,50",
// "1e3" and "" do not: their prefix reading says less than the text.
bool NumeroCompleto(std::string_view texto);

// Whether the text holds nothing but blanks, tabs and line feeds (or nothing at all).
bool SoBrancos(std::string_view texto);

// A host's amount, refused unless NumeroCompleto holds: the reading of a text that says more
// than its number would print another amount than the one meant. The refusal is a Falha
// erro::kValorIlegivel that quotes the text and says that the decimal separator is the point.
Decimal LeValorCompleto(std::string_view texto);

// The double nearest to the decimal (what the classic reading yields).
double ParaDouble(const Decimal& d);

// Rounds to the nearest whole number, halves to the even one; nullopt beyond 16 bits.
std::optional<std::int16_t> InteiroPar16(const Decimal& d);

// Whole-number conversion of a stored text: blanks around it are ignored, the rest must be a
// number (sign, digits, optional "." and digits, optional exponent), rounded with halves to
// the even number. A text that is no number, or beyond 16 bits, is a Falha.
std::int16_t ParaInteiro(std::string_view texto);

// A currency value: signed count of ten-thousandths of a real.
using Moeda = std::int64_t;

// Rounds the decimal to four places, halves to the even neighbour; nullopt beyond 64 bits.
std::optional<Moeda> ParaMoeda(const Decimal& d);

// The exact decimal of a currency value.
Decimal DeMoeda(Moeda m);

// Rounds the decimal to four places, halves to the even neighbour: the currency value's own
// rounding, for any number of digits.
Decimal ArredondaQuatro(const Decimal& d);

// Rounds the decimal to centavos, halves away from zero.
Decimal ArredondaCentavos(const Decimal& d);

// "#,##0.00": thousands grouped with `milhar`, at least one integer digit, exactly two decimals
// after `decimal`, rounded to centavos with halves away from zero. A negative amount that
// rounds to zero prints without its sign.
std::string FormataValor(const Decimal& d, std::string_view milhar, std::string_view decimal);

}  // namespace quorvelt
