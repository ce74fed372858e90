#include "devices/EnviaSerial.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using Clock = std::chrono::steady_clock;

// The send failed: the port lets go of the line before the operator hears of it. A closing
// that fails too adds nothing the operator could act on.
void Desiste(PortaSerial& porta, Operador& operador, int numero, const std::string& motivo) {
  erro::Anota(numero, motivo);
  try {
    porta.DescartaSaida();
  } catch (...) {
  }
  try {
    if (porta.PortOpen()) porta.PortOpen(false);
  } catch (...) {
  }
  operador.Exclamacao(motivo);
}

}  // namespace

std::chrono::milliseconds Descanso(int pendentes, double bps, std::chrono::milliseconds maximo) {
  if (bps <= 0) return maximo;
  const double ms = std::ceil(1000.0 * std::max(0, pendentes) / bps);
  return std::chrono::milliseconds(
      static_cast<long long>(std::clamp(ms, 1.0, static_cast<double>(maximo.count()))));
}

std::chrono::milliseconds EsperaSemProgresso(double bps, const LimiteEspera& l) {
  if (bps <= 0) return l.semVelocidade;
  const auto pelaVelocidade =
      std::chrono::milliseconds(static_cast<long long>(1000.0 * l.bytesSemProgresso / bps));
  return std::max(l.minimo, pelaVelocidade);
}

bool EnviaSerial(PortaSerial& porta, const std::string& texto, Operador& operador,
                 LacoEventos& eventos, const LimiteEspera& limite) {
  const std::string w = texto;  // the caller's text stays as it is
  std::size_t n = static_cast<std::size_t>(std::max(1, porta.OutBufferSize()));
  const double bps = porta.BytesPorSegundo();
  const auto espera = porta.LimiteSemProgresso().value_or(EsperaSemProgresso(bps, limite));
  const auto agora = [&] { return limite.relogio ? limite.relogio() : Clock::now(); };
  const auto maximo = eventos.ComJanelas() ? kDescansoMaximo : kDescansoSemJanelas;

  for (std::size_t de = 0; de < w.size();) {
    // The next n characters, or fewer for the last piece; a character is never split.
    const std::string peca = utf8::Trecho(std::string_view(w).substr(de), 0, n);
    de += peca.size();
    try {
      porta.Output(peca);
    } catch (const Falha& f) {
      Desiste(porta, operador, f.numero(), f.descricao());
      return false;
    }
    // Wait for the buffer to drain; give the window events their turn before every poll and
    // rest on the port in between.
    int anterior = -1;
    auto desde = agora();
    for (;;) {
      eventos.DoEvents();
      const int pendente = porta.OutBufferCount();
      if (pendente <= 0) break;
      if (anterior < 0 || pendente < anterior) desde = agora();
      anterior = pendente;
      if (agora() - desde > espera) {
        const std::string dispositivo = porta.Dispositivo();
        const std::string motivo = erro::Mensagem(erro::kTempoEsgotado) +
                                   (dispositivo.empty() ? std::string() : " (" + dispositivo + ")");
        Desiste(porta, operador, erro::kTempoEsgotado, motivo);
        return false;
      }
      // Rest as long as the line needs for what is queued: at 9600 baud a whole piece takes
      // half a second, so the sender wakes a few times a second instead of spinning.
      porta.AguardaSaida(Descanso(pendente, bps, maximo));
    }
  }
  return true;
}

void DefinePorta(PortaSerial& porta, std::int16_t numero) {
  try {
    porta.CommPort(numero);
  } catch (const Falha& f) {
    if (f.numero() != erro::kPortaInvalida || numero > 0) throw;
    throw Falha(f.numero(), f.descricao() +
                                ": nenhuma porta serial escolhida; escolha a porta em "
                                "\"Configuração\"");
  }
}

}  // namespace quorvelt
