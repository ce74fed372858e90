// Interleaved 2 of 5 read back: each digit is five elements of the symbology's table, two of
// them wide; digits go in pairs, the first as bars and the second as the spaces between them,
// between the start and stop patterns.

#include <algorithm>

#include "barcode/CodificaBarras.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa::interno {

std::optional<std::string> Elementos2de5(std::string_view digitos) {
  std::string d(digitos);
  if (d.empty()) return std::nullopt;
  for (char c : d) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (d.size() % 2 != 0) d.insert(d.begin(), '0');
  std::string r(kInicio2de5);
  r.reserve(kInicio2de5.size() + d.size() * 5 + kFim2de5.size());
  for (std::size_t i = 0; i < d.size(); i += 2) {
    const std::string_view barras = kPadroes2de5[static_cast<std::size_t>(d[i] - '0')];
    const std::string_view espacos = kPadroes2de5[static_cast<std::size_t>(d[i + 1] - '0')];
    for (std::size_t k = 0; k < 5; ++k) {
      r += barras[k];
      r += espacos[k];
    }
  }
  r += kFim2de5;
  return r;
}

char Digito2de5(std::string_view digitos) {
  int soma = 0;
  bool tres = true;
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
    soma += (*it - '0') * (tres ? 3 : 1);
    tres = !tres;
  }
  return static_cast<char>('0' + (10 - soma % 10) % 10);
}

Desenho Barras(const std::string& elementos, int estreita, int larga, int altura,
               std::string_view legenda, Celula celulaLegenda, int* inicioDasBarras) {
  long barras = 0;
  for (char e : elementos) barras += e == '1' ? larga : estreita;
  barras = std::min<long>(barras, kLadoMaximo);
  // The human-readable line is printed whole, centred under the bars, even where it is wider
  // than they are.
  const long texto =
      std::min<long>(static_cast<long>(legenda.size()) * celulaLegenda.largura, kLadoMaximo);
  const long largura = std::max(barras, texto);
  const int inicio = static_cast<int>((largura - barras) / 2);
  if (inicioDasBarras) *inicioDasBarras = inicio;
  const int alturaLegenda = legenda.empty() ? 0 : celulaLegenda.altura + 2;
  Desenho d(static_cast<int>(largura), altura + alturaLegenda);
  if (d.Vazio()) return d;
  int x = inicio;
  for (std::size_t i = 0; i < elementos.size() && x < d.Largura(); ++i) {
    const int w = elementos[i] == '1' ? larga : estreita;
    if (i % 2 == 0) d.Retangulo(x, 0, w, altura);
    x += w;
  }
  if (!legenda.empty()) {
    const std::size_t n =
        std::min(legenda.size(), CabemCaracteres(celulaLegenda.largura, d.Largura()));
    const int esquerda = (d.Largura() - static_cast<int>(n) * celulaLegenda.largura) / 2;
    for (std::size_t i = 0; i < n; ++i)
      Caractere(d, static_cast<unsigned char>(legenda[i]),
                esquerda + static_cast<int>(i) * celulaLegenda.largura, altura + 2, celulaLegenda);
  }
  return d;
}

}  // namespace quorvelt::previa::interno
