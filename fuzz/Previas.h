#pragma once
// What every reading of a device language keeps, whatever the bytes: pictures within the
// limits, a bounded number of them and of warnings, every warning placed inside the stream,
// and small pictures that still make a PNG.

#include <string_view>

#include "fuzz/Exige.h"
#include "twin/preview/Previa.h"

inline void ExigeLeitura(std::string_view bytes, const quorvelt::previa::Resultado& r) {
  using namespace quorvelt::previa;
  Exige(r.paginas.size() <= static_cast<std::size_t>(kPaginasMaximas));
  Exige(r.pontosDesenhados <= kPontosPorFluxo);
  Exige(r.avisos.size() <= 101);
  for (const auto& a : r.avisos) Exige(a.posicao < bytes.size() + 1 && !a.texto.empty());
  for (const auto& p : r.paginas) {
    const Desenho& d = p.desenho;
    Exige(!d.Vazio() && d.Largura() <= kLadoMaximo && d.Altura() <= kLadoMaximo);
    Exige(static_cast<long>(d.Largura()) * d.Altura() <= kPontosMaximos);
    Exige(p.copias >= 1);
    if (static_cast<long>(d.Largura()) * d.Altura() <= 100'000)
      Exige(Png(d, p.pontosPorPolegada).substr(1, 3) == "PNG");
  }
}
