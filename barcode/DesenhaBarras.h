#pragma once
// Draws an Interleaved 2 of 5 element string as solid black bars on the current printer, in
// twips. Positions live in 16-bit whole numbers on the page: anything that would not fit is a
// Falha (erro::kBarrasLimite) raised before a single bar is drawn, never a wrapped number.

#include <string>
#include <string_view>
#include <vector>

#include "devices/ServicoImpressao.h"

namespace quorvelt {

namespace barras {
inline constexpr int kMaximo = 32767;  // largest 16-bit page position and element count
inline constexpr int kMinimo = -32768;
inline constexpr int kAltura = 567;  // 10 mm
// Drawn widths (millimetres times 56.7).
inline constexpr double kBarraEstreita = 11.34;   // 0.2 mm
inline constexpr double kBarraLarga = 45.927;     // 0.81 mm
inline constexpr double kEspacoEstreito = 17.01;  // 0.3 mm
inline constexpr double kEspacoLargo = 42.525;    // 0.75 mm
}  // namespace barras

// One bar as the box form of Line draws it: the right edge is the exact width, the rest are
// whole twips.
struct Barra {
  int x1, y1;
  double x2;
  int y2;
  bool operator==(const Barra&) const = default;
};

// The bars of `elementos` with the first one's top-left corner at (x, y). Each bar's left edge
// is the previous bar's right edge rounded to whole twips plus the following space, rounded
// again. Throws Falha(kBarrasLimite) when x, y, y + 567, any running position or the element
// count leaves the 16-bit range.
std::vector<Barra> PosicoesBarras(int x, int y, std::string_view elementos);

// Draws the bars with FillStyle solid and DrawWidth 1; FillStyle is given back as it was, and
// DrawWidth stays 1. The caller has set ScaleMode to twips. A failure of the printer service
// passes to the caller.
void DesenhaBarras(ServicoImpressao& impressora, int x, int y, std::string elementos);

}  // namespace quorvelt
