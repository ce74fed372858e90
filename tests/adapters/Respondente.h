#pragma once
// An ESC/POS printer on a real line, for the adapters under test: the master side of a
// pseudo-terminal, or a listener on loopback taking one connection at a time. It answers the
// real-time status questions (DLE EOT n) as fakes::ImpressoraEscPos says for its state, the
// moment they arrive, and keeps every other byte as the document. It may also read at a pace,
// or send bytes of its own without end (a device that talks back).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "devices/EscPos.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Loopback.h"

namespace quorvelt::teste {

class Respondente {
 public:
  struct Jeito {
    fakes::ImpressoraEscPos impressora;
    double bytesPorSegundo = 0;  // 0: reads as fast as the bytes come
    std::size_t inunda = 0;      // sends this many bytes of its own, as fast as they are taken
    int bufferRecepcao = 0;      // the connection's receive buffer (0: the system's)
    bool parado = false;         // reads nothing until Acelera
  };
  enum class Meio { Pty, Tcp };

  Respondente(Meio meio, Jeito jeito) : jeito_(jeito), meio_(meio) {
    if (meio == Meio::Pty) {
      char nome[128] = {};
      if (openpty(&fd_, &escravo_, nome, nullptr, nullptr) != 0) return;
      termios t{};
      tcgetattr(escravo_, &t);
      cfmakeraw(&t);
      tcsetattr(escravo_, TCSANOW, &t);
      fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
      caminho_ = nome;
    } else {
      const fakes::Escuta e = fakes::EscutaNoLoopback(8, jeito_.bufferRecepcao);
      escuta_ = e.fd;
      if (e.porta == 0) return;
      porta_ = e.porta;
    }
    fio_ = std::thread([this] { Laco(); });
  }
  ~Respondente() {
    parar_ = true;
    if (fio_.joinable()) fio_.join();
    if (enxurrada_.joinable()) enxurrada_.join();
    for (const int fd : {fd_, escravo_, escuta_})
      if (fd >= 0) ::close(fd);
  }
  Respondente(const Respondente&) = delete;
  Respondente& operator=(const Respondente&) = delete;

  // What a port maps to reach it: the pty's device, or socket://127.0.0.1:PORT.
  std::string Endereco() const {
    return meio_ == Meio::Pty ? caminho_ : "socket://127.0.0.1:" + std::to_string(porta_);
  }
  // The document bytes that came, status questions taken out.
  std::string Documento() const {
    std::lock_guard g(m_);
    return documento_;
  }
  int Perguntas() const { return perguntas_; }
  // From now on it reads as fast as the bytes come.
  void Acelera() { acelerado_ = true; }
  std::size_t Inundados() const { return inundados_; }

 private:
  void Laco() {
    const auto inicio = std::chrono::steady_clock::now();
    std::size_t lidos = 0;
    while (!parar_) {
      if (meio_ == Meio::Tcp && conexao_ < 0) {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
          conexao_ = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          fd_ = conexao_;
          if (conexao_ >= 0 && jeito_.inunda > 0 && !enxurrada_.joinable())
            enxurrada_ = std::thread([this, c = conexao_] { Inunda(c); });
        }
        continue;
      }
      std::size_t quer = 65536;
      if (jeito_.bytesPorSegundo > 0 && !acelerado_) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        const auto devido = static_cast<std::size_t>(jeito_.bytesPorSegundo * t);
        quer = devido > lidos ? std::min(quer, devido - lidos) : 0;
      }
      if (jeito_.parado && !acelerado_) quer = 0;
      if (quer == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[65536];
      const ssize_t k = ::read(fd_, buf, quer);
      if (k > 0) {
        lidos += static_cast<std::size_t>(k);
        Le(std::string_view(buf, static_cast<std::size_t>(k)));
      } else if (meio_ == Meio::Tcp && (k == 0 || (errno != EAGAIN && errno != EINTR))) {
        fechando_ = true;
        if (enxurrada_.joinable()) enxurrada_.join();
        ::close(conexao_);
        conexao_ = fd_ = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    if (enxurrada_.joinable()) enxurrada_.join();
    if (conexao_ >= 0) ::close(conexao_);
    if (meio_ == Meio::Tcp) fd_ = -1;
  }
  void Inunda(int c) {
    const std::string lixo(65536, '\x55');
    while (!parar_ && !fechando_ && inundados_ < jeito_.inunda) {
      pollfd p{c, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t k = ::send(c, lixo.data(), lixo.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (k > 0) inundados_ += static_cast<std::size_t>(k);
      if (k < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }
  void Le(std::string_view bytes) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (estado_ == 0 && b == escpos::kDle) {
        estado_ = 1;
      } else if (estado_ == 1 && b == escpos::kEot) {
        estado_ = 2;
      } else if (estado_ == 2) {
        estado_ = 0;
        ++perguntas_;
        std::size_t recebidos;
        {
          std::lock_guard g(m_);
          recebidos = documento_.size();
        }
        const std::string r = jeito_.impressora.Responde(
            {static_cast<char>(escpos::kDle), static_cast<char>(escpos::kEot), c}, recebidos);
        if (!r.empty()) [[maybe_unused]]
          const auto k = ::write(fd_, r.data(), r.size());
      } else {
        std::lock_guard g(m_);
        if (estado_ == 1) documento_ += static_cast<char>(escpos::kDle);
        estado_ = 0;
        documento_ += c;
      }
    }
  }

  Jeito jeito_;
  Meio meio_;
  int fd_ = -1, escravo_ = -1, escuta_ = -1, conexao_ = -1;
  std::string caminho_;
  std::uint16_t porta_ = 0;
  int estado_ = 0;  // 1: a DLE came, 2: DLE EOT came
  mutable std::mutex m_;
  std::string documento_;
  std::atomic<int> perguntas_{0};
  std::atomic<bool> parar_{false}, fechando_{false}, acelerado_{false};
  std::atomic<std::size_t> inundados_{0};
  std::thread fio_, enxurrada_;
};

}  // namespace quorvelt::teste
