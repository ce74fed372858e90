#include "adapters/biblioteca/SerialPosix.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "adapters/biblioteca/Fabricas.h"
#include "adapters/biblioteca/Motivos.h"
#include "adapters/biblioteca/Rede.h"
#include "devices/EnviaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using Clock = std::chrono::steady_clock;
using motivos::Fase;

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

SerialPosix::SerialPosix(Armazem& armazem, std::optional<std::chrono::milliseconds> semProgresso)
    : armazem_(armazem), semProgresso_(semProgresso) {}

SerialPosix::~SerialPosix() {
  if (!transporte_) return;
  try {
    Fecha();
  } catch (const Falha&) {
    // Nobody is left to tell; the port is closed and released all the same.
  }
}

void SerialPosix::Settings(const std::string& texto) {
  const LinhaSerial nova = LeSettings(texto);
  if (transporte_) {
    try {
      transporte_->Configura(nova);
      linha_ = nova;
      Negocia(*transporte_);
    } catch (const Problema& p) {
      throw FalhaDe(p, dispositivo_);
    }
  }
  linha_ = nova;
}

void SerialPosix::CommPort(std::int16_t numero) {
  if (transporte_) throw FalhaSimples(erro::kPortaJaAberta);
  if (numero < 1 || numero > 16) throw FalhaSimples(erro::kPortaInvalida);
  porta_ = numero;
}

void SerialPosix::PortOpen(bool abrir) {
  if (abrir) {
    if (transporte_) throw FalhaSimples(erro::kPortaJaAberta);
    Abre();
  } else if (transporte_) {
    Fecha();
  }
}

void SerialPosix::Abre() {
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
    t = AbreTransporte(valor, UsoDaPorta::Serial);
    t->Configura(linha_);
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

void SerialPosix::Negocia(Transporte& t) {
  const auto ate = Clock::now() + rede::kPrazoConexao;
  while (!t.LinhaPronta()) {
    Empurra(t);
    if (t.LinhaPronta()) return;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
    if (resta.count() <= 0)
      throw Problema{Problema::Tipo::Linha, 0, Fase::Configurando, t.MotivoDaLinha()};
    pollfd p{t.Fd(), t.Eventos(fila_.size() > enviados_), 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(resta.count(), 100)));
    Verifica(t, p.revents);
  }
}

void SerialPosix::Verifica(Transporte& t, short eventos) {
  try {
    t.Verifica(eventos, Pendentes(t) > 0);
  } catch (const Problema& p) {
    Falhou(p.erro);
  }
}

void SerialPosix::Limpa() {
  fila_.clear();
  enviados_ = 0;
  recebido_.clear();
  erro_ = 0;
}

void SerialPosix::Fecha() {
  Transporte& t = *transporte_;
  // Send what is still queued; give up only when nothing has left for a while.
  const auto limite =
      semProgresso_.value_or(EsperaSemProgresso(linha_.BytesPorSegundo(), LimiteEspera{}));
  std::optional<Falha> falha;
  if (erro_ == 0) {
    try {
      const auto passo = [&] {
        Empurra(t);
        return Pendentes(t) + t.NoSistema();
      };
      const auto espera = [&](std::chrono::milliseconds) {
        const std::size_t resto = Pendentes(t) + t.NoSistema();
        pollfd p{t.Fd(), t.Eventos(fila_.size() > enviados_), 0};
        const int n = static_cast<int>(std::min<std::size_t>(resto, INT_MAX));
        ::poll(&p, 1, static_cast<int>(Descanso(n, linha_.BytesPorSegundo()).count()));
        Verifica(t, p.revents);
      };
      if (!quorvelt::Esvazia(passo, espera, limite))
        falha = Falha(erro::kTempoEsgotado,
                      erro::Mensagem(erro::kTempoEsgotado) + " (" + dispositivo_ + ")");
    } catch (const Falha& f) {
      falha = f;
    }
  }
  // Whatever could not go is dropped here, so that closing never waits on a dead line.
  const bool descarta = falha || erro_ != 0;
  std::unique_ptr<Transporte> fim = std::move(transporte_);
  fim->Fecha(descarta);
  Limpa();
  if (falha) throw *falha;
}

void SerialPosix::Falhou(int e) {
  erro_ = e;
  fila_.clear();
  enviados_ = 0;
  throw FalhaDoSistema(e, Fase::Escrevendo, dispositivo_);
}

void SerialPosix::Empurra(Transporte& t) {
  try {
    Escuta(t);
    for (;;) {
      const std::size_t n = t.Escreve(std::string_view(fila_).substr(enviados_));
      enviados_ += n;
      if (n == 0 || enviados_ == fila_.size()) break;
    }
  } catch (const Problema& p) {
    Falhou(p.erro);
  }
  if (enviados_ == fila_.size()) {
    fila_.clear();
    enviados_ = 0;
  } else if (enviados_ >= 64 * 1024) {
    fila_.erase(0, enviados_);
    enviados_ = 0;
  }
}

void SerialPosix::Escuta(Transporte& t) {
  if (t.Recebe(recebido_, kRecebidoMaximo)) return;
  // The other side closed: harmless once everything has left, a loss otherwise.
  if (Pendentes(t) > 0 || t.NoSistema() > 0) Falhou(EPIPE);
}

void SerialPosix::Output(const std::string& texto) {
  if (!transporte_) throw FalhaSimples(erro::kPortaFechada);
  if (erro_ != 0) throw FalhaDoSistema(erro_, Fase::Escrevendo, dispositivo_);
  fila_ += transporte_->Prepara(utf8::ParaCp1252(texto));
  Empurra(*transporte_);
}

int SerialPosix::OutBufferCount() {
  if (!transporte_) throw FalhaSimples(erro::kPortaFechada);
  if (erro_ != 0) throw FalhaDoSistema(erro_, Fase::Escrevendo, dispositivo_);
  Empurra(*transporte_);
  const std::size_t total = Pendentes(*transporte_) + transporte_->NoSistema();
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void SerialPosix::AguardaSaida(std::chrono::milliseconds ate) {
  if (!transporte_ || erro_ != 0) return;
  Transporte& t = *transporte_;
  // With our own queue empty only the system's is left, and it gives no wake-up when it
  // drains: then the poll just sleeps the span, waking early only for a hang-up (or, on the
  // network, for what the other side sends).
  pollfd p{t.Fd(), t.Eventos(fila_.size() > enviados_), 0};
  long long espera = std::max<long long>(0, ate.count());
  const double bps = linha_.BytesPorSegundo();
  if (Pendentes(t) == 0 && bps > 0) {
    // Wake when the system's queue should have gone out, so the line idles as little as
    // possible before the sender's next piece.
    const auto ms = static_cast<long long>(1000.0 * static_cast<double>(t.NoSistema()) / bps) + 1;
    espera = std::min(espera, ms);
  }
  if (::poll(&p, 1, static_cast<int>(espera)) <= 0) return;
  Verifica(t, p.revents);
  Empurra(t);
}

std::unique_ptr<PortaSerial> NovaPortaSerial(Armazem& armazem) {
  return std::make_unique<SerialPosix>(armazem);
}

}  // namespace quorvelt
