// socket://HOST:PORT and rfc2217://HOST:PORT: the connection, and over it the Telnet session
// of a device server that takes the line settings.

#include <poll.h>
#include <sys/socket.h>

#include <string>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "adapters/ports/Rede.h"
#include "adapters/ports/Transportes.h"

namespace quorvelt {

namespace {

[[noreturn]] void Caiu(int e) {
  throw Problema{Problema::Tipo::Sistema, e, motivos::Fase::Escrevendo, {}};
}

}  // namespace

// Left open, the connection closes as any socket does: its owner decides when to drop what is
// queued (Fecha).
TransporteSocket::~TransporteSocket() {
  if (fd_ >= 0) rede::Fecha(fd_, false);
}

std::size_t TransporteSocket::Envia(const char* dados, std::size_t n) {
  const long k = rede::Envia(fd_, dados, n);
  if (k < 0) Caiu(errno);
  escritos_ += static_cast<std::uint64_t>(k);
  return static_cast<std::size_t>(k);
}

std::size_t TransporteSocket::Escreve(std::string_view dados) {
  return dados.empty() ? 0 : Envia(dados.data(), dados.size());
}

std::size_t TransporteSocket::NoSistema() const {
  using Clock = std::chrono::steady_clock;
  const auto fila = static_cast<std::uint64_t>(rede::NaoConfirmados(fd_));
  const auto agora = Clock::now();
  // Each byte the other side confirms goes out of its line in a byte-time; the line is busy
  // until it has carried them all.
  const std::uint64_t confirmados = escritos_ - std::min(fila, escritos_);
  const Clock::time_point nunca{};
  if (confirmados > confirmados_) {
    if (primeiraTomada_ == nunca) primeiraTomada_ = agora;
    // More taken after the window stayed shut: the device made room, so it reads. Its buffer
    // holds about what it took first; what it took since, over the time since, is its pace.
    if (parada_ != nunca && agora - parada_ >= kJanelaFechada) {
      if (!leu_) tomada_ = confirmados_;
      leu_ = true;
      const double segundos = std::chrono::duration<double>(agora - primeiraTomada_).count();
      const double ritmo = static_cast<double>(confirmados - tomada_) / segundos;
      if (ritmo > 0 && segundos > 0) {
        const std::chrono::duration<double> esvazia(kFolgaDoRitmo * static_cast<double>(tomada_) /
                                                    ritmo);
        ritmoAte_ = agora + std::chrono::duration_cast<Clock::duration>(esvazia);
      }
    }
    parada_ = nunca;
    if (bytesPorSegundo_ > 0) {
      const std::chrono::duration<double> tempo(static_cast<double>(confirmados - confirmados_) /
                                                bytesPorSegundo_);
      linhaAte_ = std::max(linhaAte_, agora) + std::chrono::duration_cast<Clock::duration>(tempo);
    }
  } else if (fila > 0 && parada_ == nunca) {
    parada_ = agora;
  }
  confirmados_ = std::max(confirmados_, confirmados);
  // Once the socket holds nothing the device has everything: what it still prints is its own.
  // Until then, what its line has still to carry is progress to come, so a device that reads
  // slowly behind a closed window is not taken for one that stopped. What the other side took
  // before it ever made room may be only its buffer, filled by a server that never reads: a
  // few spans of it count, the rest once its device showed it reads.
  if (fila == 0) {
    parada_ = nunca;
    return 0;
  }
  // A device slower than its line empties its buffer at its own pace, seen between the times
  // its window opened again: its window may then stay shut far longer than the line needs.
  auto ate = leu_ ? std::max(linhaAte_, ritmoAte_)
                  : std::min(linhaAte_, primeiraTomada_ + kTomadasSemLeitura * semProgresso_);
  const double resta = bytesPorSegundo_ * std::chrono::duration<double>(ate - agora).count();
  return static_cast<std::size_t>(fila) + (resta > 0 ? static_cast<std::size_t>(resta) : 0);
}

bool TransporteSocket::Le(std::string& bytes, int& erro) {
  char buf[16384];
  erro = 0;
  inundada_ = false;
  for (std::size_t lidos = 0;;) {
    if (lidos >= kLeituraMaxima) {
      inundada_ = true;
      return true;
    }
    const ssize_t k = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (k > 0) {
      bytes.append(buf, static_cast<std::size_t>(k));
      lidos += static_cast<std::size_t>(k);
      falou_ = true;
      continue;
    }
    if (k == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    erro = errno;
    return false;
  }
}

bool TransporteSocket::Recebe(BufferRecepcao& recepcao) {
  std::string& bytes = lidos_;
  bytes.clear();
  int erro = 0;
  const bool aberta = Le(bytes, erro);
  recepcao.Junta(bytes);
  if (!aberta && erro != 0) Caiu(erro);
  return aberta;
}

short TransporteSocket::Eventos(bool dados, bool resposta) const {
  // A network device may answer at any time: its answers wake the wait too, and so does its
  // closing the connection, even while it floods.
  return static_cast<short>((dados ? POLLOUT : 0) | Leitura(resposta) | POLLRDHUP);
}

void TransporteSocket::Verifica(short eventos, bool) {
  if (!(eventos & (POLLHUP | POLLERR | POLLNVAL))) return;
  // A reset shows as the socket's error; an orderly close is for Recebe to tell.
  if (const int e = rede::ErroPendente(fd_); e != 0) Caiu(e);
}

// A connection closed with bytes of the other side still unread is reset, and a reset makes the
// other side drop what it took and its program has not read yet: the end of the document. So
// once everything was taken, a device that talks back is told the end (our half closed) and read
// until it closes too, or stays quiet a moment, or its line should have carried what it took.
void TransporteSocket::Despede() {
  using Clock = std::chrono::steady_clock;
  if (!falou_) return;
  ::shutdown(fd_, SHUT_WR);
  const auto agora = Clock::now();
  const auto ate = std::clamp(linhaAte_, agora + kDespedidaMinima, agora + kDespedidaMaxima);
  auto quieta = agora;
  std::string bytes;
  while (Clock::now() < ate && Clock::now() - quieta < kDespedidaMinima) {
    bytes.clear();
    int erro = 0;
    if (!Le(bytes, erro)) return;
    if (!bytes.empty()) quieta = Clock::now();
    // A flood is read a piece at each turn, so the wait stays asleep.
    pollfd p{fd_, static_cast<short>(Leitura(false) | POLLRDHUP), 0};
    ::poll(&p, 1, inundada_ ? 50 : 20);
  }
}

int TransporteSocket::Fecha(bool descartar) {
  if (fd_ < 0) return 0;
  if (!descartar && EsperaVidaMinima()) rede::AguardaConexaoMinima(conectada_);
  if (!descartar) Despede();
  rede::Fecha(std::exchange(fd_, -1), descartar);
  return 0;
}

TransporteRfc2217::TransporteRfc2217(int fd)
    : TransporteSocket(fd), controle_(sessao_.Abertura()) {}

void TransporteRfc2217::Configura(const LinhaSerial& linha) {
  TransporteSocket::Configura(linha);
  sessao_.PedeLinha(linha, controle_);
}

bool TransporteRfc2217::LinhaPronta() {
  if (!sessao_.Decidida()) return false;
  if (sessao_.linha() == rfc2217::Sessao::Linha::Pronta) return true;
  throw Problema{Problema::Tipo::Linha, 0, motivos::Fase::Configurando, sessao_.Motivo()};
}

std::size_t TransporteRfc2217::Escreve(std::string_view dados) {
  std::size_t feitos = 0;
  for (;;) {
    // Telnet's own commands go between data bytes, never inside an escaped 0xFF.
    if (!controle_.empty() && !iacAberto_) {
      const std::size_t n = Envia(controle_.data(), controle_.size());
      if (n == 0) break;
      if (observador_) observador_(true, std::string_view(controle_).substr(0, n));
      controle_.erase(0, n);
      continue;
    }
    const std::size_t resta = dados.size() - feitos;
    // While the server holds the data back, only the half of an escape that is out may go.
    if (resta == 0 || (sessao_.Suspenso() && !iacAberto_)) break;
    const bool soFecha = iacAberto_ && (!controle_.empty() || sessao_.Suspenso());
    const std::size_t n = Envia(dados.data() + feitos, soFecha ? 1 : resta);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      const bool iac = static_cast<unsigned char>(dados[feitos + i]) == rfc2217::kIac;
      iacAberto_ = iac && !iacAberto_;
    }
    feitos += n;
  }
  return feitos;
}

// The server's answers go to the session, the device's bytes to the input buffer.
bool TransporteRfc2217::Recebe(BufferRecepcao& recepcao) {
  std::string& bytes = lidos_;
  std::string& dados = dados_;
  bytes.clear();
  dados.clear();
  comandos_.clear();
  int erro = 0;
  const bool aberta = Le(bytes, erro);
  if (!bytes.empty()) sessao_.Recebe(bytes, controle_, &dados, observador_ ? &comandos_ : nullptr);
  if (!comandos_.empty()) observador_(false, comandos_);
  recepcao.Junta(dados);
  if (!aberta && erro != 0) Caiu(erro);
  if (controle_.size() > kControleMaximo)
    throw Problema{Problema::Tipo::Linha, 0, motivos::Fase::Escrevendo,
                   "o servidor faz pedidos da sessão Telnet e não lê as respostas (mais de " +
                       std::to_string(kControleMaximo / 1024) +
                       " KB esperando); a conexão foi abandonada"};
  return aberta;
}

short TransporteRfc2217::Eventos(bool dados, bool resposta) const {
  const bool escreve = !controle_.empty() || (dados && (!sessao_.Suspenso() || iacAberto_));
  return static_cast<short>((escreve ? POLLOUT : 0) | Leitura(resposta) | POLLRDHUP);
}

}  // namespace quorvelt
