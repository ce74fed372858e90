// "LPT1:" is opened for writing only while a card is written and never created: a missing
// device is an error, not a new file.

#include "adapters/ports/PortaLpt.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "adapters/ports/Rede.h"
#include "adapters/system/Fabricas.h"
#include "adapters/system/Motivos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

[[noreturn]] void Falhou(const std::string& acao, const std::string& caminho, int e) {
  throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " " + acao + " " + caminho + ": " +
                                   motivos::DoDispositivo(e, motivos::Porta::Paralela,
                                                          motivos::Fase::Escrevendo, caminho));
}

// A reader that goes away must fail the write, not end the host with SIGPIPE: the signal is
// held back on this thread during the write and a pending one is taken off again.
class SemSigpipe {
 public:
  SemSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pendentes;
    sigpending(&pendentes);
    jaPendente_ = sigismember(&pendentes, SIGPIPE) == 1;
    bloqueado_ = pthread_sigmask(SIG_BLOCK, &pipe_, &antes_) == 0;
  }
  ~SemSigpipe() {
    if (!bloqueado_) return;
    if (!jaPendente_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &antes_, nullptr);
  }
  SemSigpipe(const SemSigpipe&) = delete;
  SemSigpipe& operator=(const SemSigpipe&) = delete;

 private:
  sigset_t pipe_{}, antes_{};
  bool jaPendente_ = false, bloqueado_ = false;
};

}  // namespace

PortaLpt::PortaLpt(Armazem& armazem, std::chrono::milliseconds semProgresso)
    : armazem_(armazem), semProgresso_(semProgresso) {}

PortaLpt::~PortaLpt() = default;

void PortaLpt::Open(const std::string& dispositivo) {
  if (dispositivo != "LPT1:" && dispositivo != "LPT1") {
    throw Falha(erro::kParalela,
                erro::Mensagem(erro::kParalela) + " dispositivo desconhecido: " + dispositivo);
  }
  if (transporte_) {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " a porta já está aberta");
  }
  // Read at each opening, so a device changed in the store applies to the next card.
  caminho_ = armazem_.Le("Portas", "LPT1", "/dev/lp0");
  try {
    transporte_ = AbreTransporte(caminho_, UsoDaPorta::Paralela, "LPT1");
  } catch (const Problema& p) {
    switch (p.tipo) {
      case Problema::Tipo::Endereco:
        throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " endereço inválido \"" +
                                         utf8::SemControles(caminho_) + "\": " + p.motivo);
      case Problema::Tipo::Conexao:
      case Problema::Tipo::Linha:
        throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " ao conectar a " +
                                         caminho_ + ": " + p.motivo);
      case Problema::Tipo::Sistema:
        break;
    }
    Falhou("ao abrir", caminho_, p.erro);
  }
  rede_ = rede::EDeRede(caminho_);
  recepcao_ = BufferRecepcao(kRecebidoMaximo);
}

[[noreturn]] void PortaLpt::Parou() {
  throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " ao escrever em " + caminho_ +
                                   ": a impressora não recebe dados há " +
                                   std::to_string((semProgresso_.count() + 999) / 1000) +
                                   " s (sem etiquetas, sem papel ou desligada); o cartão não "
                                   "foi impresso");
}

void PortaLpt::Escuta() {
  // A network printer may report its state; a closed connection means the rest would be lost.
  try {
    if (!transporte_->Recebe(recepcao_)) Falhou("ao escrever em", caminho_, EPIPE);
  } catch (const Problema& p) {
    Falhou("ao escrever em", caminho_, p.erro);
  }
}

void PortaLpt::Write(const std::string& texto) {
  if (!transporte_) {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " a porta não está aberta");
  }
  try {
    Escreve(utf8::ParaCp1252(texto));
  } catch (const Falha&) {
    falhou_ = true;
    throw;
  }
}

void PortaLpt::Escreve(const std::string& bytes) {
  SemSigpipe guarda;
  Transporte& t = *transporte_;
  std::size_t feito = 0;
  bool prontoSemAceitar = false;
  const auto passo = [&] {
    Escuta();
    try {
      for (std::size_t n = 1; n > 0 && feito < bytes.size();) {
        n = t.Escreve(std::string_view(bytes).substr(feito));
        feito += n;
        if (n > 0) prontoSemAceitar = false;
      }
    } catch (const Problema& p) {
      Falhou("ao escrever em", caminho_, p.erro);
    }
    return bytes.size() - feito;
  };
  const auto espera = [&](std::chrono::milliseconds resta) {
    // A device without a real readiness report says ready at once: then rest a little, so the
    // wait does not spin.
    if (prontoSemAceitar) ::usleep(10000);
    pollfd p{t.Fd(), POLLOUT, 0};
    prontoSemAceitar = ::poll(&p, 1, static_cast<int>(resta.count())) > 0;
  };
  if (!Esvazia(passo, espera, semProgresso_)) Parou();
}

void PortaLpt::Close() {
  if (!transporte_) return;
  const bool jaFalhou = std::exchange(falhou_, false);
  // On the network the card has left only when the printer has taken it all; the same limit
  // holds. After a failed write nothing more is waited for: the printer has already stopped.
  std::optional<Falha> falha;
  if (rede_ && !jaFalhou) {
    try {
      const auto passo = [&] {
        Escuta();
        return transporte_->NoSistema();
      };
      // What the printer sends wakes the wait, unless it sends more than a read takes.
      const auto espera = [&](std::chrono::milliseconds) {
        pollfd p{transporte_->Fd(), transporte_->Eventos(false), 0};
        ::poll(&p, 1, 20);
      };
      if (!Esvazia(passo, espera, semProgresso_)) Parou();
    } catch (const Falha& f) {
      falha = f;
    }
  }
  const std::unique_ptr<Transporte> t = std::move(transporte_);
  const int e = t->Fecha(jaFalhou || falha);
  if (falha) throw *falha;
  // A device that reports an error on close may not have taken the last bytes.
  if (e != 0) Falhou("ao fechar", caminho_, e);
}

std::optional<int> PortaLpt::LinhasDeEstado() {
  if (!transporte_) return std::nullopt;
  return transporte_->LinhasDeEstado();
}

std::optional<std::string> PortaLpt::Pergunta(std::string_view pedido, std::size_t maximo,
                                              std::chrono::milliseconds prazo) {
  if (!transporte_) {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " a porta não está aberta");
  }
  Transporte& t = *transporte_;
  if (!t.LeDoAparelho()) return std::nullopt;
  // An answer that came before the question is not an answer to it.
  Escuta();
  recepcao_.Esvazia();
  Escreve(std::string(pedido));
  const auto ate = std::chrono::steady_clock::now() + prazo;
  for (;;) {
    Escuta();
    if (recepcao_.dados.size() >= maximo) break;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        ate - std::chrono::steady_clock::now());
    if (resta.count() <= 0) break;
    pollfd p{t.Fd(), t.Eventos(false, true), 0};
    ::poll(&p, 1, static_cast<int>(resta.count()) + 1);
  }
  std::string resposta = recepcao_.dados.substr(0, maximo);
  recepcao_.dados.erase(0, resposta.size());
  return resposta;
}

std::unique_ptr<PortaParalela> NovaPortaParalela(Armazem& armazem) {
  return std::make_unique<PortaLpt>(armazem);
}

}  // namespace quorvelt
