#pragma once
// A check's amount written out in Portuguese words, reais and centavos. The words come in a
// mixed case in which a capital marks the last letter before a place where the check job may
// break the word with a hyphen ("quAtrOceNtos" breaks after qua, tro and cen); the job prints
// them upper-cased, so the marks never reach the paper.

#include <string>
#include <string_view>

#include "text/Numero.h"

namespace quorvelt {

// The largest amount a check can carry in words, in ten-thousandths: 99 999 999 999.99.
inline constexpr Moeda kMaiorExtenso = 999'999'999'999'900;

// The words of one group of up to three digits (0 gives ""); 100 is "Cem". A value outside
// 0..999 is a Falha (erro::kValorInvalido).
std::string ExtensoGrupo(int n);

// The amount in words, taken to the nearest centavo with halves away from zero on its four
// decimals. Zero gives "". The text ends with a blank after whole thousands, millions or
// billions. An amount that rounds below zero is a Falha erro::kValorNegativo; one that rounds to
// 100 000 000 000.00 or more, erro::kValorGrande.
std::string Extenso(Moeda valor);
// The same text appended to `saida`, for callers that reuse one buffer.
void ExtensoEm(Moeda valor, std::string& saida);

// The host's amount text as the check job reads it: the numeric prefix, exact to four decimals
// with halves to the even neighbour. A text that reads below zero (however little) is a Falha
// erro::kValorNegativo; one that rounds to 100 000 000 000.00 or more, erro::kValorGrande. Every
// value it returns gives a text through Extenso.
Moeda LeValor(std::string_view texto);

// The host's amount as the check takes it: LeValor of a text that the reading takes whole
// (LeValorCompleto). "12,50", "1e3", "abc" and "" are a Falha erro::kValorIlegivel, before
// anything else is looked at.
Moeda LeValorExato(std::string_view texto);

}  // namespace quorvelt
