#include "twin/virtual/LeitorPty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorvelt {

LeitorPty::LeitorPty(OpcoesLeitorPty opcoes)
    : bytesPorSegundo_(opcoes.bytesPorSegundo), lendo_(opcoes.lendo) {
  char nome[256] = {};
  if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  caminho_ = nome;
  if (opcoes.cru) {
    // On a pseudo-terminal the master's settings are the slave's.
    termios t{};
    tcgetattr(mestre_, &t);
    cfmakeraw(&t);
    tcsetattr(mestre_, TCSANOW, &t);
  }
  fcntl(mestre_, F_SETFL, fcntl(mestre_, F_GETFL) | O_NONBLOCK);
  if (!opcoes.arquivo.empty()) arquivo_.open(opcoes.arquivo, std::ios::binary);
  ultimo_ = origem_ = Clock::now();
  fio_ = std::thread([this] { Laco(); });
}

LeitorPty::~LeitorPty() {
  parar_ = true;
  if (fio_.joinable()) fio_.join();
  if (mestre_ >= 0) close(mestre_);
  if (escravo_ >= 0) close(escravo_);
}

termios LeitorPty::Linha() const {
  termios t{};
  tcgetattr(escravo_, &t);
  return t;
}

bool LeitorPty::DefineLinha(const termios& t) {
  return tcsetattr(escravo_, TCSANOW, &t) == 0;
}

void LeitorPty::Pausa() {
  lendo_ = false;
}

void LeitorPty::Continua() {
  if (lendo_) return;
  {
    std::lock_guard g(m_);
    origem_ = Clock::now();
    lidosDesdeOrigem_ = 0;
  }
  lendo_ = true;
}

std::string LeitorPty::Le(std::size_t n, ms semNada) {
  const bool pausado = !lendo_;
  Continua();
  std::string r = Espera(n, ms(0), semNada, true);
  if (pausado) Pausa();
  return r;
}

std::string LeitorPty::Recebido(std::size_t n, ms silencio, ms semNada) {
  return Espera(n, silencio, semNada, false);
}

std::string LeitorPty::Tira(std::size_t n, ms silencio, ms semNada) {
  return Espera(n, silencio, semNada, true);
}

LeitorPty::Clock::time_point LeitorPty::UltimoByte() const {
  std::lock_guard g(m_);
  return ultimo_;
}

std::string LeitorPty::Espera(std::size_t n, ms silencio, ms semNada, bool tira) {
  std::unique_lock g(m_);
  const auto inicio = Clock::now();
  for (;;) {
    // Quiet is counted from the last byte or from the start of the wait, whichever is later.
    const auto desde = std::max(inicio, ultimo_);
    const bool basta = recebido_.size() >= n;
    const auto quieto = Clock::now() - desde;
    if ((basta && quieto >= silencio) || quieto >= semNada) break;
    chegou_.wait_until(g, desde + (basta ? silencio : semNada));
  }
  std::string r = recebido_;
  if (tira) recebido_.clear();
  return r;
}

std::string LeitorPty::Para(ms silencio) {
  if (fio_.joinable()) {
    Continua();
    Espera(0, silencio, silencio, false);
    parar_ = true;
    fio_.join();
  }
  std::lock_guard g(m_);
  return recebido_;
}

void LeitorPty::Desliga() {
  if (desligada_) return;
  if (!fio_.joinable()) {
    close(mestre_);
    mestre_ = -1;
    desligada_ = true;
    return;
  }
  desligar_ = true;
  const auto ate = Clock::now() + std::chrono::seconds(5);
  while (!desligada_ && Clock::now() < ate) std::this_thread::sleep_for(ms(1));
}

void LeitorPty::SuspendeFluxo() {
  tcflow(escravo_, TCOOFF);
}

void LeitorPty::RetomaFluxo() {
  tcflow(escravo_, TCOON);
}

void LeitorPty::Laco() {
  char buf[65536];
  while (!parar_) {
    // Only this thread touches the master, so pulling the cable never races a read.
    if (desligar_) {
      close(mestre_);
      mestre_ = -1;
      desligada_ = true;
      return;
    }
    if (!lendo_) {
      std::this_thread::sleep_for(ms(2));
      continue;
    }
    std::size_t quer = sizeof buf;
    if (bytesPorSegundo_ > 0) {
      // A printer no faster than its line: by time t it has taken rate * t.
      std::lock_guard g(m_);
      const double t = std::chrono::duration<double>(Clock::now() - origem_).count();
      const auto devido = static_cast<std::size_t>(bytesPorSegundo_ * t);
      quer = devido > lidosDesdeOrigem_ ? std::min(quer, devido - lidosDesdeOrigem_) : 0;
    }
    if (quer == 0) {
      std::this_thread::sleep_for(ms(2));
      continue;
    }
    pollfd p{mestre_, POLLIN, 0};
    if (poll(&p, 1, 2) <= 0) continue;
    const ssize_t k = read(mestre_, buf, quer);
    if (k <= 0) {
      // Nothing after all, or no port on the other side yet.
      std::this_thread::sleep_for(ms(2));
      continue;
    }
    if (arquivo_.is_open()) {
      arquivo_.write(buf, k);
      arquivo_.flush();
    }
    {
      std::lock_guard g(m_);
      recebido_.append(buf, static_cast<std::size_t>(k));
      lidosDesdeOrigem_ += static_cast<std::size_t>(k);
      ultimo_ = Clock::now();
    }
    chegou_.notify_all();
  }
}

}  // namespace quorvelt
