#include "barcode/DesenhaBarras.h"

#include <cmath>
#include <string>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

[[noreturn]] void Estouro(const std::string& oque) {
  throw Falha(erro::kBarrasLimite, erro::Mensagem(erro::kBarrasLimite) + " (" + oque + ")");
}

int Cabe(long v, const char* oque) {
  if (v < barras::kMinimo || v > barras::kMaximo) Estouro(oque);
  return static_cast<int>(v);
}

// The whole twip nearest to v, refused outside 16 bits. No exact half can occur: the running
// position is whole and the widths end in .34, .927, .01 and .525.
int Arredonda(double v) {
  if (!(v > barras::kMinimo - 0.5 && v < barras::kMaximo + 0.5)) Estouro("posição horizontal");
  return static_cast<int>(std::lround(v));
}

}  // namespace

std::vector<Barra> PosicoesBarras(int x, int y, std::string_view elementos) {
  Cabe(x, "x");
  Cabe(y, "y");
  const int base = Cabe(static_cast<long>(y) + barras::kAltura, "y + altura");
  if (elementos.size() > static_cast<std::size_t>(barras::kMaximo)) Estouro("elementos");
  std::vector<Barra> r;
  r.reserve(elementos.size() / 2 + 1);
  for (std::size_t i = 0; i < elementos.size(); i += 2) {
    const double w = elementos[i] == '0' ? barras::kBarraEstreita : barras::kBarraLarga;
    const double direita = x + w;
    r.push_back(Barra{x, y, direita, base});
    const int fim = Arredonda(direita);
    // Past the last bar there is no space element; the wide advance is still taken, and the
    // position it gives must fit like any other.
    const bool estreito = i + 1 < elementos.size() && elementos[i + 1] == '0';
    x = Arredonda(fim + (estreito ? barras::kEspacoEstreito : barras::kEspacoLargo));
  }
  return r;
}

void DesenhaBarras(ServicoImpressao& impressora, int x, int y, std::string elementos) {
  // Every limit is checked first, so a code too long for the page leaves no partial bars.
  const std::vector<Barra> caixas = PosicoesBarras(x, y, elementos);
  const int estilo = impressora.FillStyle();
  impressora.FillStyle(0);
  impressora.DrawWidth(1);
  for (const Barra& b : caixas) impressora.Line(b.x1, b.y1, b.x2, b.y2, 0);
  impressora.FillStyle(estilo);
}

}  // namespace quorvelt
