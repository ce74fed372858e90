#pragma once
// A pseudo-terminal playing a serial printer: the adapter opens `caminho` (the slave side), the
// test reads what the printer received from the master side.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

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

// A printer on a pseudo-terminal that reads everything as it comes, on a thread of its own, so
// a long job never waits on a full line.
class LinhaLida {
 public:
  LinhaLida() {
    char nome[256] = {};
    if (openpty(&mestre_, &escravo_, nome, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    caminho_ = nome;
    termios t{};
    tcgetattr(mestre_, &t);
    cfmakeraw(&t);
    tcsetattr(mestre_, TCSANOW, &t);
    fio_ = std::thread([this] { Le(); });
  }
  ~LinhaLida() {
    Para();
    if (escravo_ >= 0) close(escravo_);
    if (mestre_ >= 0) close(mestre_);
  }
  LinhaLida(const LinhaLida&) = delete;
  LinhaLida& operator=(const LinhaLida&) = delete;

  // The device path to map COMn to ("" when no terminal could be made).
  const std::string& caminho() const { return caminho_; }
  // What arrived, once `n` bytes are there or a generous limit for a hung line has passed.
  std::string Recebido(std::size_t n, std::chrono::seconds limite = std::chrono::seconds(20)) {
    const auto ate = std::chrono::steady_clock::now() + limite;
    for (;;) {
      {
        std::lock_guard g(m_);
        if (recebido_.size() >= n || std::chrono::steady_clock::now() > ate) return recebido_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Everything, once the line has been quiet for a moment; reading stops there.
  std::string RecebidoAteSilencio() {
    Para();
    std::lock_guard g(m_);
    return recebido_;
  }

 private:
  void Para() {
    if (!fio_.joinable()) return;
    parar_ = true;
    fio_.join();
  }
  void Le() {
    char buf[65536];
    for (int quietas = 0; !parar_ || quietas < 3;) {
      pollfd p{mestre_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = read(mestre_, buf, sizeof buf);
        if (n > 0) {
          std::lock_guard g(m_);
          recebido_.append(buf, static_cast<std::size_t>(n));
          quietas = 0;
          continue;
        }
      }
      ++quietas;
    }
  }

  int mestre_ = -1, escravo_ = -1;
  std::string caminho_;
  std::thread fio_;
  std::atomic<bool> parar_{false};
  std::mutex m_;
  std::string recebido_;
};

}  // namespace quorvelt::fakes
