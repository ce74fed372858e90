#pragma once
// A pseudo-terminal playing a serial printer: the adapter opens `caminho` (the slave side), the
// test reads what the printer received from the master side.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace quorvelt::fakes {

class Pty {
 public:
  int mestre = -1;
  int escravo = -1;
  std::string caminho;

  Pty() {
    char nome[256] = {};
    if (openpty(&mestre, &escravo, nome, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    caminho = nome;
    fcntl(mestre, F_SETFL, fcntl(mestre, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    FechaMestre();
    if (escravo >= 0) close(escravo);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The printer goes away: the line hangs up under the sender.
  void FechaMestre() {
    if (mestre >= 0) close(mestre);
    mestre = -1;
  }
  // Reads until `n` bytes came or nothing came for the span (a hang is a short result).
  std::string Le(std::size_t n,
                 std::chrono::milliseconds semNada = std::chrono::seconds(10)) const {
    std::string r;
    char buf[4096];
    while (r.size() < n) {
      pollfd p{mestre, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(semNada.count())) <= 0) break;
      const ssize_t k = read(mestre, buf, sizeof buf);
      if (k > 0) {
        r.append(buf, static_cast<std::size_t>(k));
      } else if (k < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      }
    }
    return r;
  }
  // The line settings as the adapter left them on the slave side.
  termios Linha() const {
    termios t{};
    tcgetattr(escravo, &t);
    return t;
  }
};

}  // namespace quorvelt::fakes
