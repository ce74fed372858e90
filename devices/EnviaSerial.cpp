#include "devices/EnviaSerial.h"

#include <algorithm>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds SemProgresso(const PortaSerial& porta, const LimiteEspera& l) {
  const double bps = porta.BytesPorSegundo();
  if (bps <= 0) return l.semVelocidade;
  const auto pelaVelocidade =
      std::chrono::milliseconds(static_cast<long long>(1000.0 * l.bytesSemProgresso / bps));
  return std::max(l.minimo, pelaVelocidade);
}

}  // namespace

bool EnviaSerial(PortaSerial& porta, const std::string& texto, Operador& operador,
                 LacoEventos& eventos, const LimiteEspera& limite) {
  const std::string w = texto;  // the caller's text stays as it is
  std::size_t n = static_cast<std::size_t>(std::max(1, porta.OutBufferSize()));
  const std::size_t total = utf8::Comprimento(w);
  const auto espera = SemProgresso(porta, limite);

  for (std::size_t feito = 0; feito < total;) {
    n = std::min(n, total - feito);
    const std::string peca = utf8::Trecho(w, feito, n);
    feito += n;
    try {
      porta.Output(peca);
    } catch (const Falha& f) {
      operador.Exclamacao(f.descricao());
      return false;
    }
    // Wait for the buffer to drain; give the window events their turn before every poll and
    // rest on the port in between.
    int anterior = -1;
    auto desde = Clock::now();
    for (;;) {
      eventos.DoEvents();
      const int pendente = porta.OutBufferCount();
      if (pendente <= 0) break;
      if (anterior < 0 || pendente < anterior) desde = Clock::now();
      anterior = pendente;
      if (Clock::now() - desde > espera) {
        operador.Exclamacao(erro::Mensagem(erro::kTempoEsgotado));
        return false;
      }
      porta.AguardaSaida(std::chrono::milliseconds(5));
    }
  }
  return true;
}

}  // namespace quorvelt
