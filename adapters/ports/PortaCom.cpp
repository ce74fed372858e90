#include "adapters/ports/PortaCom.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "adapters/ports/Rede.h"
#include "adapters/system/Fabricas.h"
#include "adapters/system/Motivos.h"
#include "devices/EnviaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using Clock = std::chrono::steady_clock;
using motivos::Fase;

// While a batch streams out, the device is read a few times a second, and at once whenever a
// wait saw it say something: a read beside every piece written would cost as much as the
// write. At 115 200 baud a device says at most 230 bytes meanwhile, far less than the system
// keeps for us.
constexpr auto kIntervaloEscuta = std::chrono::milliseconds(20);

// The failure `numero` with what went wrong on `dispositivo`.
Falha FalhaCom(int numero, const std::string& dispositivo, const std::string& detalhe) {
  return Falha(numero, erro::Mensagem(numero) + " (" + dispositivo + ": " + detalhe + ")");
}

// An errno as the comm control reports it: the phase decides the number of an ambiguous one.
Falha FalhaDoSistema(int e, Fase fase, const std::string& dispositivo) {
  int numero = fase == Fase::Abrindo        ? erro::kPortaInexistente
               : fase == Fase::Configurando ? erro::kEstadoInvalido
                                            : erro::kFalhaEscrita;
  if (e == ENOENT || e == ENOTDIR || e == EACCES || e == EPERM) numero = erro::kPortaInexistente;
  if (e == EBUSY || e == EWOULDBLOCK) numero = erro::kPortaJaAberta;
  if (e == ENOTTY) numero = erro::kEstadoInvalido;
  return FalhaCom(numero, dispositivo,
                  motivos::DoDispositivo(e, motivos::Porta::Serial, fase, dispositivo));
}

Falha FalhaSimples(int numero) {
  return Falha(numero, erro::Mensagem(numero));
}

// What a transport could not do, as the serial port says it.
Falha FalhaDe(const Problema& p, const std::string& valor) {
  switch (p.tipo) {
    case Problema::Tipo::Endereco:
      // A mapped value that names no device we could reach, quoted as it is stored.
      return Falha(erro::kPortaInvalida, erro::Mensagem(erro::kPortaInvalida) + " (\"" +
                                             utf8::SemControles(valor) + "\": " + p.motivo + ")");
    case Problema::Tipo::Conexao:
      return FalhaCom(erro::kPortaInexistente, valor, p.motivo);
    case Problema::Tipo::Linha:
      return FalhaCom(erro::kEstadoInvalido, valor, p.motivo);
    case Problema::Tipo::Sistema:
      break;
  }
  return FalhaDoSistema(p.erro, p.fase, valor);
}

}  // namespace

PortaCom::PortaCom(Armazem& armazem, std::optional<std::chrono::milliseconds> semProgresso)
    : armazem_(armazem), semProgresso_(semProgresso) {}

PortaCom::~PortaCom() {
  if (!transporte_) return;
  try {
    Fecha();
  } catch (const Falha&) {
    // Nobody is left to tell; the port is closed and released all the same.
  }
}

void PortaCom::Settings(const std::string& texto) {
  const LinhaSerial nova = LeSettings(texto);
  if (transporte_) {
    try {
      transporte_->Configura(nova);
      linha_ = nova;
      transporte_->DefineSemProgresso(SemProgresso());
      Negocia(*transporte_);
    } catch (const Problema& p) {
      throw FalhaDe(p, dispositivo_);
    }
  }
  linha_ = nova;
}

void PortaCom::CommPort(std::int16_t numero) {
  if (transporte_) throw FalhaSimples(erro::kPortaJaAberta);
  if (numero < 1 || numero > 16) throw FalhaSimples(erro::kPortaInvalida);
  porta_ = numero;
}

void PortaCom::PortOpen(bool abrir) {
  if (abrir) {
    if (transporte_) throw FalhaSimples(erro::kPortaJaAberta);
    Abre();
  } else if (transporte_) {
    Fecha();
  }
}

void PortaCom::Abre() {
  if (porta_ < 1) throw FalhaSimples(erro::kPortaInvalida);
  const std::string n = std::to_string(porta_);
  const std::string valor =
      armazem_.Le("Portas", "COM" + n, "/dev/ttyS" + std::to_string(porta_ - 1));
  if (valor.empty())
    throw Falha(erro::kPortaInvalida,
                erro::Mensagem(erro::kPortaInvalida) + " (Portas/COM" + n + " está vazia)");
  // The transport is the port's only once it is open and its line set; until then a failure
  // closes it on the way out.
  Limpa();
  dispositivo_ = valor;
  std::unique_ptr<Transporte> t;
  // A line that could not be set drops whatever was on its way.
  const auto desiste = [&] {
    if (t) t->Fecha(true);
    Limpa();
  };
  try {
    t = AbreTransporte(valor, UsoDaPorta::Serial, "COM" + n);
    t->Configura(linha_);
    t->DefineSemProgresso(SemProgresso());
    Negocia(*t);
  } catch (const Problema& p) {
    desiste();
    throw FalhaDe(p, valor);
  } catch (const Falha&) {
    desiste();
    throw;
  }
  transporte_ = std::move(t);
}

void PortaCom::Negocia(Transporte& t) {
  const auto ate = Clock::now() + rede::kPrazoConexao;
  while (!t.LinhaPronta()) {
    Empurra(t);
    if (t.LinhaPronta()) return;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
    if (resta.count() <= 0)
      throw Problema{Problema::Tipo::Linha, 0, Fase::Configurando, t.MotivoDaLinha()};
    pollfd p{t.Fd(), t.Eventos(fila_.size() > enviados_, true), 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(resta.count(), 100)));
    Verifica(t, p.revents);
  }
}

void PortaCom::Verifica(Transporte& t, short eventos) {
  if (eventos != 0) chegou_ = true;
  try {
    t.Verifica(eventos, Pendentes(t) > 0);
  } catch (const Problema& p) {
    Falhou(p);
  }
}

void PortaCom::DescartaSaida() {
  fila_.clear();
  enviados_ = 0;
  descartada_ = transporte_ != nullptr;
}

void PortaCom::Limpa() {
  fila_.clear();
  enviados_ = 0;
  recepcao_ = BufferRecepcao(kRecebidoMaximo);
  morta_.reset();
  descartada_ = false;
  escutado_ = {};
  chegou_ = false;
}

std::chrono::milliseconds PortaCom::SemProgresso() const {
  return semProgresso_.value_or(EsperaSemProgresso(linha_.BytesPorSegundo(), LimiteEspera{}));
}

bool PortaCom::Espera(Transporte& t, const std::function<bool()>& feito) {
  const auto passo = [&]() -> std::size_t {
    Empurra(t);
    return feito() ? 0 : Pendentes(t) + t.NoSistema() + 1;
  };
  const auto espera = [&](std::chrono::milliseconds) {
    const std::size_t resto = Pendentes(t) + t.NoSistema();
    pollfd p{t.Fd(), t.Eventos(fila_.size() > enviados_), 0};
    const int n = static_cast<int>(std::min<std::size_t>(resto, INT_MAX));
    ::poll(&p, 1,
           static_cast<int>(Descanso(n, linha_.BytesPorSegundo(), kDescansoSemJanelas).count()));
    Verifica(t, p.revents);
  };
  return quorvelt::Esvazia(passo, espera, SemProgresso());
}

void PortaCom::Fecha() {
  Transporte& t = *transporte_;
  // Send what is still queued; give up only when nothing has left for a while.
  std::optional<Falha> falha;
  if (!morta_ && !descartada_) {
    try {
      if (Espera(t, [&] { return Pendentes(t) + t.NoSistema() == 0; })) {
        // The system's queue is empty, but a UART or a USB adapter may still hold the last
        // bytes: the earlier line goes back only once they went out at this one's speed.
        t.Drena(SemProgresso());
      } else {
        falha = Falha(erro::kTempoEsgotado,
                      erro::Mensagem(erro::kTempoEsgotado) + " (" + dispositivo_ + ")");
      }
    } catch (const Falha& f) {
      falha = f;
    }
  }
  // Whatever could not go is dropped here, so that closing never waits on a dead line.
  const bool descarta = falha || morta_ || descartada_;
  std::unique_ptr<Transporte> fim = std::move(transporte_);
  fim->Fecha(descarta);
  Limpa();
  if (falha) throw *falha;
}

void PortaCom::Falhou(const Problema& p) {
  fila_.clear();
  enviados_ = 0;
  morta_ = p.tipo == Problema::Tipo::Sistema
               ? FalhaDoSistema(p.erro, Fase::Escrevendo, dispositivo_)
               : FalhaDe(p, dispositivo_);
  throw *morta_;
}

void PortaCom::Empurra(Transporte& t) {
  if (const auto agora = Clock::now(); chegou_ || agora - escutado_ >= kIntervaloEscuta) {
    escutado_ = agora;
    chegou_ = false;
    Escuta(t);
  }
  try {
    for (;;) {
      const std::size_t oferecidos = fila_.size() - enviados_;
      const std::size_t n = t.Escreve(std::string_view(fila_).substr(enviados_));
      enviados_ += n;
      // A write that took less than it was offered filled the system's queue: asking again at
      // once would only be refused.
      if (n < oferecidos) break;
      if (enviados_ == fila_.size()) break;
    }
  } catch (const Problema& p) {
    Falhou(p);
  }
  if (enviados_ == fila_.size()) {
    fila_.clear();
    enviados_ = 0;
  } else if (enviados_ >= 64 * 1024) {
    fila_.erase(0, enviados_);
    enviados_ = 0;
  }
}

bool PortaCom::Escuta(Transporte& t) {
  try {
    if (t.Recebe(recepcao_)) return true;
  } catch (const Problema& p) {
    Falhou(p);
  }
  // The other side closed: harmless once everything has left, a loss otherwise.
  if (Pendentes(t) > 0 || t.NoSistema() > 0)
    Falhou(Problema{Problema::Tipo::Sistema, EPIPE, Fase::Escrevendo, {}});
  return false;
}

void PortaCom::Output(const std::string& texto) {
  if (!transporte_) throw FalhaSimples(erro::kPortaFechada);
  if (morta_) throw *morta_;
  fila_ += transporte_->Prepara(utf8::ParaCp1252(texto));
  Empurra(*transporte_);
}

int PortaCom::OutBufferCount() {
  if (!transporte_) throw FalhaSimples(erro::kPortaFechada);
  if (morta_) throw *morta_;
  Empurra(*transporte_);
  const std::size_t total = Pendentes(*transporte_) + transporte_->NoSistema();
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void PortaCom::AguardaSaida(std::chrono::milliseconds ate) {
  if (!transporte_ || morta_) return;
  Transporte& t = *transporte_;
  // The sender rests the span it was given: the system's queue was filled, and the line takes
  // it at its own pace. A poll for room would wake at every few bytes the line takes; only a
  // hang-up (or, on the network, what the other side sends) ends the rest early. With the
  // system's queue known, the rest ends when most of it has gone, so the line never idles.
  long long espera = std::max<long long>(0, ate.count());
  const double bps = linha_.BytesPorSegundo();
  const std::size_t sistema = t.NoSistema();
  if (bps > 0 && sistema > 0) {
    const double fracao = Pendentes(t) == 0 ? 1.0 : 0.75;
    const auto ms =
        static_cast<long long>(1000.0 * fracao * static_cast<double>(sistema) / bps) + 1;
    espera = std::min(espera, ms);
  }
  pollfd p{t.Fd(), t.Eventos(false), 0};
  if (::poll(&p, 1, static_cast<int>(espera)) > 0) Verifica(t, p.revents);
  Empurra(t);
}

std::optional<std::string> PortaCom::Pergunta(std::string_view pedido, std::size_t maximo,
                                              std::chrono::milliseconds prazo) {
  if (!transporte_) throw FalhaSimples(erro::kPortaFechada);
  if (morta_) throw *morta_;
  Transporte& t = *transporte_;
  if (!t.LeDoAparelho()) return std::nullopt;
  const auto semSaida = [&] {
    return Falha(erro::kTempoEsgotado,
                 erro::Mensagem(erro::kTempoEsgotado) + " (" + dispositivo_ + ")");
  };
  // What is still queued goes first; the question follows it on the line.
  if (!Espera(t, [&] { return Pendentes(t) == 0; })) throw semSaida();
  // An answer that came before the question is not an answer to it.
  Empurra(t);
  t.DescartaEntrada();
  recepcao_.Esvazia();
  fila_ += t.Prepara(std::string(pedido));
  if (!Espera(t, [&] { return Pendentes(t) == 0; })) throw semSaida();
  const auto ate = Clock::now() + prazo;
  for (bool aberta = true; aberta;) {
    Empurra(t);
    aberta = Escuta(t);
    if (recepcao_.dados.size() >= maximo) break;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
    if (resta.count() <= 0) break;
    pollfd p{t.Fd(), t.Eventos(fila_.size() > enviados_, true), 0};
    if (::poll(&p, 1, static_cast<int>(resta.count()) + 1) > 0) Verifica(t, p.revents);
  }
  std::string resposta = recepcao_.dados.substr(0, maximo);
  recepcao_.dados.erase(0, resposta.size());
  return resposta;
}

std::unique_ptr<PortaSerial> NovaPortaSerial(Armazem& armazem) {
  return std::make_unique<PortaCom>(armazem);
}

}  // namespace quorvelt
