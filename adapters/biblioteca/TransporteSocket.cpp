// socket://HOST:PORT and rfc2217://HOST:PORT: the connection, and over it the Telnet session
// of a device server that takes the line settings.

#include <poll.h>

#include <cerrno>
#include <utility>

#include "adapters/biblioteca/Rede.h"
#include "adapters/biblioteca/Transportes.h"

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
  return static_cast<std::size_t>(k);
}

std::size_t TransporteSocket::Escreve(std::string_view dados) {
  return dados.empty() ? 0 : Envia(dados.data(), dados.size());
}

std::size_t TransporteSocket::NoSistema() const {
  return static_cast<std::size_t>(rede::NaoConfirmados(fd_));
}

bool TransporteSocket::LeTudo(std::string& bytes, int& erro) {
  const bool aberta = rede::Recebe(fd_, bytes);
  erro = aberta ? 0 : errno;
  return aberta;
}

bool TransporteSocket::Recebe(std::string& recebido, std::size_t limite) {
  std::string bytes;
  int erro = 0;
  const bool aberta = LeTudo(bytes, erro);
  recebido += bytes;
  if (recebido.size() > limite) recebido.erase(0, recebido.size() - limite);
  if (!aberta && erro != 0) Caiu(erro);
  return aberta;
}

short TransporteSocket::Eventos(bool dados) const {
  // A network device may answer at any time: its answers wake the wait too.
  return static_cast<short>((dados ? POLLOUT : 0) | POLLIN);
}

void TransporteSocket::Verifica(short eventos, bool) {
  if (!(eventos & (POLLHUP | POLLERR | POLLNVAL))) return;
  // A reset shows as the socket's error; an orderly close is for Recebe to tell.
  if (const int e = rede::ErroPendente(fd_); e != 0) Caiu(e);
}

int TransporteSocket::Fecha(bool descartar) {
  const int fd = std::exchange(fd_, -1);
  if (fd < 0) return 0;
  if (!descartar && EsperaVidaMinima()) rede::AguardaConexaoMinima(conectada_);
  rede::Fecha(fd, descartar);
  return 0;
}

TransporteRfc2217::TransporteRfc2217(int fd)
    : TransporteSocket(fd), controle_(sessao_.Abertura()) {}

void TransporteRfc2217::Configura(const LinhaSerial& linha) {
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

// The device's own bytes are not ours to read; the server's answers go to the session.
bool TransporteRfc2217::Recebe(std::string&, std::size_t) {
  std::string bytes;
  int erro = 0;
  const bool aberta = LeTudo(bytes, erro);
  if (!bytes.empty()) sessao_.Recebe(bytes, controle_);
  if (!aberta && erro != 0) Caiu(erro);
  return aberta;
}

short TransporteRfc2217::Eventos(bool dados) const {
  const bool escreve = !controle_.empty() || (dados && (!sessao_.Suspenso() || iacAberto_));
  return static_cast<short>((escreve ? POLLOUT : 0) | POLLIN);
}

}  // namespace quorvelt
