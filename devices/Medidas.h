#pragma once
// The page's units and the limits of what may be set on it. The page and a raw printer both
// keep their positions with these, so a raw printer reads back the numbers a page of its paper
// would give without making one.

#include "devices/Documento.h"

namespace quorvelt::medidas {

// Page dots per inch: fine enough that positions land within a hundredth of a millimetre.
inline constexpr double kDpi = 1200.0;

// Page dots per unit of the scale mode: 1 twips, 6 millimetres, 7 centimetres. Any other mode
// fails with 380, as every value below that is out of its range.
double PontosPorUnidade(int modo);
// The value itself when it is a number (not infinite nor NaN).
double Finito(double v);
// A font size in points: above 0, at most 2048.
void ValidaTamanho(double pontos);
// A pen width in dots: 1 to 32767.
void ValidaLargura(int pontos);
// A fill style: 0 (solid) to 7.
void ValidaPreenchimento(int estilo);
// The paper as given, or A4 when a side of it is not a positive size.
Papel Valido(Papel papel);
// The paper's width in page dots (all of it is printable).
double LarguraEmPontos(const Papel& papel);

}  // namespace quorvelt::medidas
