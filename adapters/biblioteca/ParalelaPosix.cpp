// "LPT1:" is opened for writing only while a card is written and never created: a missing
// device is an error, not a new file.

#include "adapters/biblioteca/ParalelaPosix.h"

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

#include "adapters/Fabricas.h"
#include "adapters/biblioteca/Rede.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {
namespace {

using Clock = std::chrono::steady_clock;

// What went wrong, in the operator's words.
std::string Motivo(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
      return "o dispositivo não existe";
    case EACCES:
    case EPERM:
    case EROFS:
      return "sem permissão para escrever no dispositivo";
    case ENXIO:
      return "o dispositivo não está pronto (ninguém recebe os dados)";
    case EBUSY:
      return "o dispositivo está ocupado";
    case EISDIR:
      return "o caminho é uma pasta, não um dispositivo";
    case ENOTDIR:
      return "o caminho do dispositivo é inválido";
    case EPIPE:
      return "o dispositivo deixou de receber os dados";
    case ENOSPC:
      return "não há espaço no dispositivo";
    case EIO:
      return "erro de entrada e saída no dispositivo";
    case EAGAIN:
      return "o dispositivo não aceita dados agora";
    default:
      // A printer on the network: a refused, dropped or unreachable connection.
      return rede::Motivo(e);
  }
}

[[noreturn]] void Falhou(const std::string& acao, const std::string& caminho, int e) {
  throw Falha(erro::kParalela,
              erro::Mensagem(erro::kParalela) + " " + acao + " " + caminho + ": " + Motivo(e));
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

ParalelaPosix::ParalelaPosix(Armazem& armazem, std::chrono::milliseconds semProgresso)
    : armazem_(armazem), semProgresso_(semProgresso) {}

ParalelaPosix::~ParalelaPosix() {
  if (fd_ >= 0) ::close(fd_);
}

void ParalelaPosix::Open(const std::string& dispositivo) {
  if (dispositivo != "LPT1:" && dispositivo != "LPT1") {
    throw Falha(erro::kParalela,
                erro::Mensagem(erro::kParalela) + " dispositivo desconhecido: " + dispositivo);
  }
  if (fd_ >= 0) {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " a porta já está aberta");
  }
  // Read at each opening, so a device changed in the store applies to the next card.
  caminho_ = armazem_.Le("Portas", "LPT1", "/dev/lp0");
  if (rede::EDeRede(caminho_)) {
    AbreRede();
    return;
  }
  // Non-blocking, so a FIFO with nobody reading fails at once instead of waiting forever and a
  // printer that stops taking data is waited for only as long as the limit; O_APPEND keeps a
  // file standing in for the port whole.
  int fd = -1;
  do {
    fd = ::open(caminho_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Falhou("ao abrir", caminho_, errno);
  fd_ = fd;
  rede_ = false;
}

void ParalelaPosix::AbreRede() {
  const auto invalido = [&](const std::string& motivo) {
    return Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " endereço inválido \"" +
                                      utf8::SemControles(caminho_) + "\": " + motivo);
  };
  std::string motivo;
  const rede::Endereco e = rede::LeEndereco(caminho_, motivo);
  if (!motivo.empty()) throw invalido(motivo);
  // A label printer's raw port takes the bytes as they are; line settings mean nothing there.
  if (e.esquema != rede::Esquema::Socket) throw invalido("LPT1 aceita só socket://HOST:PORTA");
  const rede::Conexao c = rede::Conecta(e);
  if (c.enderecoRuim) throw invalido(c.motivo);
  if (c.fd < 0) {
    throw Falha(erro::kParalela,
                erro::Mensagem(erro::kParalela) + " ao conectar a " + caminho_ + ": " + c.motivo);
  }
  fd_ = c.fd;
  rede_ = true;
  conectada_ = Clock::now();
}

[[noreturn]] void ParalelaPosix::Parou() {
  throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " ao escrever em " + caminho_ +
                                   ": a impressora não recebe dados há " +
                                   std::to_string((semProgresso_.count() + 999) / 1000) +
                                   " s (sem etiquetas, sem papel ou desligada); o cartão não "
                                   "foi impresso");
}

void ParalelaPosix::Escuta() {
  // A network printer may report its state; nothing of ours reads it, but a closed connection
  // means the rest would be lost.
  std::string lixo;
  if (!rede::Recebe(fd_, lixo)) Falhou("ao escrever em", caminho_, errno == 0 ? EPIPE : errno);
}

void ParalelaPosix::Write(const std::string& texto) {
  if (fd_ < 0) {
    throw Falha(erro::kParalela, erro::Mensagem(erro::kParalela) + " a porta não está aberta");
  }
  try {
    Escreve(utf8::ParaCp1252(texto));
  } catch (const Falha&) {
    falhou_ = true;
    throw;
  }
}

void ParalelaPosix::Escreve(const std::string& bytes) {
  SemSigpipe guarda;
  std::size_t feito = 0;
  auto desde = Clock::now();
  bool prontoSemAceitar = false;
  while (feito < bytes.size()) {
    if (rede_) Escuta();
    const ssize_t n = rede_ ? rede::Envia(fd_, bytes.data() + feito, bytes.size() - feito)
                            : ::write(fd_, bytes.data() + feito, bytes.size() - feito);
    if (n > 0) {
      feito += static_cast<std::size_t>(n);
      desde = Clock::now();
      prontoSemAceitar = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (rede_ && n < 0) Falhou("ao escrever em", caminho_, errno);
    if (!rede_ && (n == 0 || errno != EAGAIN)) {
      Falhou("ao escrever em", caminho_, n == 0 ? EIO : errno);
    }
    const auto resta =
        semProgresso_ - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - desde);
    if (resta.count() <= 0) Parou();
    // A device without a real readiness report says ready at once: then rest a little, so the
    // wait does not spin.
    if (prontoSemAceitar) ::usleep(10000);
    pollfd p{fd_, POLLOUT, 0};
    prontoSemAceitar = ::poll(&p, 1, static_cast<int>(resta.count())) > 0;
  }
}

void ParalelaPosix::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  if (rede_) {
    // The card has left only when the printer has taken it all; the same limit holds. After a
    // failed write nothing more is waited for: the printer has already stopped.
    std::optional<Falha> falha;
    const bool jaFalhou = std::exchange(falhou_, false);
    if (!jaFalhou) {
      try {
        int anterior = rede::NaoConfirmados(fd);
        auto desde = Clock::now();
        while (anterior > 0) {
          pollfd p{fd, POLLIN, 0};
          ::poll(&p, 1, 20);
          Escuta();
          const int agora = rede::NaoConfirmados(fd);
          if (agora < anterior) desde = Clock::now();
          anterior = agora;
          if (anterior > 0 && Clock::now() - desde > semProgresso_) Parou();
        }
      } catch (const Falha& f) {
        falha = f;
      }
    }
    fd_ = -1;
    const bool descarta = jaFalhou || falha;
    if (!descarta) rede::AguardaConexaoMinima(conectada_);
    rede::Fecha(fd, descarta);
    if (falha) throw *falha;
    return;
  }
  fd_ = -1;
  falhou_ = false;
  // A device that reports an error on close may not have taken the last bytes.
  if (::close(fd) < 0 && errno != EINTR) Falhou("ao fechar", caminho_, errno);
}

std::unique_ptr<PortaParalela> NovaPortaParalela(Armazem& armazem) {
  return std::make_unique<ParalelaPosix>(armazem);
}

}  // namespace quorvelt
