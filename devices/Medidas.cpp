#include "devices/Medidas.h"

#include <cmath>

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt::medidas {

namespace {

[[noreturn]] void Invalido() {
  throw Falha(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido));
}

}  // namespace

double PontosPorUnidade(int modo) {
  switch (modo) {
    case 1:
      return kDpi / 1440.0;
    case 6:
      return kDpi / 25.4;
    case 7:
      return kDpi / 2.54;
    default:
      Invalido();
  }
}

double Finito(double v) {
  if (!std::isfinite(v)) Invalido();
  return v;
}

void ValidaTamanho(double pontos) {
  if (!(Finito(pontos) > 0.0) || pontos > 2048.0) Invalido();
}

void ValidaLargura(int pontos) {
  if (pontos < 1 || pontos > 32767) Invalido();
}

void ValidaPreenchimento(int estilo) {
  if (estilo < 0 || estilo > 7) Invalido();
}

Papel Valido(Papel papel) {
  return papel.largura > 0.0 && papel.altura > 0.0 ? papel : Papel{};
}

double LarguraEmPontos(const Papel& papel) {
  return papel.largura * kDpi / 25.4;
}

}  // namespace quorvelt::medidas
