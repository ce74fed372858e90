#pragma once
// A printer on the network, on loopback: a TCP listener that takes one connection at a time,
// as a label printer's raw port or a device server does, and reads it at a printer's pace.
// Each connection, once the sender closes it, is one document.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Loopback.h"

namespace quorvelt::fakes {

class Ouvinte {
 public:
  struct Jeito {
    double bytesPorSegundo = 0;  // the printer's pace; 0: as fast as the bytes come
    bool parado = false;         // takes the connection and never reads
    std::size_t cortaApos = 0;   // resets the connection after this many bytes (0: never)
    int bufferRecepcao = 0;      // the socket's receive buffer (0: the system's)
  };

  Ouvinte() : Ouvinte(Jeito{}) {}
  explicit Ouvinte(const Jeito& jeito) : jeito_(jeito) {
    const Escuta e = EscutaNoLoopback(64, jeito_.bufferRecepcao);
    fd_ = e.fd;
    if (e.porta == 0) return;
    porta_ = e.porta;
    fio_ = std::thread([this] { Atende(); });
  }
  ~Ouvinte() {
    parar_ = true;
    if (fio_.joinable()) fio_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  Ouvinte(const Ouvinte&) = delete;
  Ouvinte& operator=(const Ouvinte&) = delete;

  std::uint16_t porta() const { return porta_; }  // 0 when the listener could not be made
  std::string Endereco(const std::string& esquema = "socket") const {
    return esquema + "://127.0.0.1:" + std::to_string(porta_);
  }
  int conexoes() const { return conexoes_; }
  // The documents received, once there are `n` or a generous limit for a hung sender passed.
  std::vector<std::string> Documentos(std::size_t n,
                                      std::chrono::seconds limite = std::chrono::seconds(30)) {
    const auto ate = std::chrono::steady_clock::now() + limite;
    for (;;) {
      {
        std::lock_guard g(m_);
        if (documentos_.size() >= n || std::chrono::steady_clock::now() > ate) return documentos_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  void Atende() {
    while (!parar_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++conexoes_;
      std::string doc = Le(c);
      ::close(c);
      std::lock_guard g(m_);
      documentos_.push_back(std::move(doc));
    }
  }
  // Reads one connection to its end, no faster than the pace.
  std::string Le(int c) {
    std::string r;
    const auto inicio = std::chrono::steady_clock::now();
    char buf[65536];
    while (!parar_) {
      std::size_t quer = sizeof buf;
      if (jeito_.parado) quer = 0;
      if (jeito_.bytesPorSegundo > 0) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        const auto devido = static_cast<std::size_t>(jeito_.bytesPorSegundo * t);
        quer = devido > r.size() ? std::min(quer, devido - r.size()) : 0;
      }
      if (quer == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t k = ::recv(c, buf, quer, 0);
      if (k <= 0) break;
      r.append(buf, static_cast<std::size_t>(k));
      if (jeito_.cortaApos > 0 && r.size() >= jeito_.cortaApos) {
        const linger l{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        break;
      }
    }
    return r;
  }

  Jeito jeito_;
  int fd_ = -1;
  std::uint16_t porta_ = 0;
  std::thread fio_;
  std::atomic<bool> parar_{false};
  std::atomic<int> conexoes_{0};
  std::mutex m_;
  std::vector<std::string> documentos_;
};

}  // namespace quorvelt::fakes
