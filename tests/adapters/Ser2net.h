#pragma once
// ser2net on loopback with a configuration of its own: one connection per device (a pty), raw
// or with the Telnet COM-PORT-OPTION, each reached on a loopback port of its own; stopped by its
// process id.
//
// ser2net does not listen on 127.0.0.1 itself: its library resolves every IP accepter with
// getaddrinfo and AI_ADDRCONFIG, and glibc counts no loopback address as configured, so on a
// machine (or network namespace) with only `lo` it refuses the address ("Unable to find a valid
// name on the name server"). It listens on a Unix socket instead, and a loopback port in the
// test carries the bytes both ways unchanged, its ends and resets included.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Loopback.h"
#include "tests/fakes/Ouvinte.h"
#include "tests/fakes/Processo.h"

namespace quorvelt::teste {

using namespace std::chrono_literals;
using fakes::DirTemp;

inline bool Ser2netInstalado() {
  return access("/usr/sbin/ser2net", X_OK) == 0 || access("/usr/bin/ser2net", X_OK) == 0;
}

// Whether something listens on 127.0.0.1:porta.
inline bool Escutando(std::uint16_t porta) {
  std::ifstream f("/proc/net/tcp");
  char alvo[32];
  std::snprintf(alvo, sizeof alvo, "0100007F:%04X", porta);
  for (std::string linha; std::getline(f, linha);) {
    std::istringstream campos(linha);
    std::string n, local, remoto, estado;
    campos >> n >> local >> remoto >> estado;
    if (local == alvo && estado == "0A") return true;
  }
  return false;
}

// Whether something listens on the Unix socket `caminho` (without connecting: a connection
// would make ser2net open the device).
inline bool EscutandoUnix(const std::string& caminho) {
  std::ifstream f("/proc/net/unix");
  for (std::string linha; std::getline(f, linha);) {
    std::istringstream campos(linha);
    std::string n, refs, protocolo, flags, tipo, estado, inode, nome;
    campos >> n >> refs >> protocolo >> flags >> tipo >> estado >> inode >> nome;
    if (nome == caminho && flags == "00010000") return true;  // __SO_ACCEPTCON: listening
  }
  return false;
}

// A loopback port in front of a Unix socket: each connection taken there gets one of its own
// to the socket, and the bytes go both ways as they come, a little at a time, so a side that
// stops reading holds the other back as it would on a direct connection. An end is passed on as
// an end (the other side's writing is shut), a reset as a reset.
class Ponte {
 public:
  explicit Ponte(std::string destino) : destino_(std::move(destino)) {
    const fakes::Escuta e = fakes::EscutaNoLoopback(16, 0, SOCK_NONBLOCK);
    escuta_ = e.fd;
    if (e.porta == 0) return;
    porta_ = e.porta;
    fio_ = std::thread([this] { Laco(); });
  }
  ~Ponte() {
    parar_ = true;
    if (fio_.joinable()) fio_.join();
    for (auto& p : pares_) Fecha(*p, false);
    if (escuta_ >= 0) ::close(escuta_);
  }
  Ponte(const Ponte&) = delete;
  Ponte& operator=(const Ponte&) = delete;

  std::uint16_t porta() const { return porta_; }  // 0 when the port could not be made

 private:
  // One way of a pair: what was read from `de` and not yet written to `para`.
  struct Sentido {
    Sentido(int d, int p) : de(d), para(p) {}
    int de, para;
    std::string pendente;
    bool fim = false;  // `de` ended and `para` was told
    int vez = -1;      // its entry in this turn's poll, if any
  };
  struct Par {
    int rede, local;
    Sentido ida{rede, local}, volta{local, rede};
    bool morto = false;
  };

  void Laco() {
    while (!parar_) {
      std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
      for (auto& p : pares_) {
        for (Sentido* s : {&p->ida, &p->volta}) {
          s->vez = -1;
          if (!s->pendente.empty() || !s->fim) {
            s->vez = static_cast<int>(fds.size());
            fds.push_back(s->pendente.empty() ? pollfd{s->de, POLLIN, 0}
                                              : pollfd{s->para, POLLOUT, 0});
          }
        }
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (auto& p : pares_) {
        for (Sentido* s : {&p->ida, &p->volta}) {
          if (!p->morto && s->vez >= 0 && fds[s->vez].revents != 0) Move(*p, *s);
        }
      }
      for (std::size_t i = 0; i < pares_.size();) {
        Par& p = *pares_[i];
        const bool acabou =
            p.ida.fim && p.volta.fim && p.ida.pendente.empty() && p.volta.pendente.empty();
        if (p.morto || acabou) {
          Fecha(p, false);
          pares_.erase(pares_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      if (fds[0].revents & POLLIN) Aceita();
    }
  }

  void Aceita() {
    const int rede = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (rede < 0) return;
    const int local = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un u{};
    u.sun_family = AF_UNIX;
    std::strncpy(u.sun_path, destino_.c_str(), sizeof u.sun_path - 1);
    if (local < 0 || ::connect(local, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
      // Nobody behind: the connection is refused the way a dead server's would be.
      if (local >= 0) ::close(local);
      Reinicia(rede);
      return;
    }
    ::fcntl(local, F_SETFL, ::fcntl(local, F_GETFL) | O_NONBLOCK);
    pares_.push_back(std::make_unique<Par>(Par{rede, local}));
  }

  // Moves what it can on one way of the pair: writes what is pending, or reads more.
  void Move(Par& p, Sentido& s) {
    if (!s.pendente.empty()) {
      const ssize_t k = ::send(s.para, s.pendente.data(), s.pendente.size(), MSG_NOSIGNAL);
      if (k > 0) {
        s.pendente.erase(0, static_cast<std::size_t>(k));
      } else if (k < 0 && errno != EAGAIN && errno != EINTR) {
        Fecha(p, true);  // the receiver is gone: so is the sender's connection
      }
      return;
    }
    char buf[4096];
    const ssize_t k = ::recv(s.de, buf, sizeof buf, 0);
    if (k > 0) {
      s.pendente.assign(buf, static_cast<std::size_t>(k));
    } else if (k == 0) {
      s.fim = true;
      ::shutdown(s.para, SHUT_WR);
    } else if (errno != EAGAIN && errno != EINTR) {
      Fecha(p, true);
    }
  }

  // A reset, not an end: the peer's next call fails at once.
  static void Reinicia(int fd) {
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
  }
  static void Fecha(Par& p, bool reinicia) {
    if (p.morto) return;
    p.morto = true;
    if (reinicia) {
      Reinicia(p.rede);
    } else {
      ::close(p.rede);
    }
    ::close(p.local);
  }

  std::string destino_;
  int escuta_ = -1;
  std::uint16_t porta_ = 0;
  std::vector<std::unique_ptr<Par>> pares_;  // only the thread touches them while it runs
  std::atomic<bool> parar_{false};
  std::thread fio_;
};

// ser2net with its own configuration: one connection per pty, each on a Unix socket of its own
// with a loopback port in front; stopped by its process id.
class Ser2net {
 public:
  struct Linha {
    std::string dispositivo;
    bool rfc2217;
  };
  Ser2net(const DirTemp& dir, const std::vector<Linha>& linhas) {
    std::ofstream cfg(dir / "ser2net.yaml");
    cfg << "%YAML 1.1\n---\n";
    std::vector<std::string> soquetes;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      soquetes.push_back(dir / ("linha" + std::to_string(i)));
      if (soquetes.back().size() >= sizeof(sockaddr_un::sun_path)) {
        ADD_FAILURE() << "caminho longo demais para um soquete Unix (TMPDIR mais curto?): "
                      << soquetes.back();
      }
      cfg << "connection: &linha" << i
          << "\n  accepter: " << (linhas[i].rfc2217 ? "telnet(rfc2217),unix," : "unix,")
          << soquetes.back() << "\n  connector: serialdev," << linhas[i].dispositivo
          << ",115200n81,local\n";
    }
    cfg.close();
    const std::string config = dir / "ser2net.yaml", pid = dir / "ser2net.pid",
                      log = dir / "ser2net.log";
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "r", stdin);
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      for (const char* p : {"/usr/sbin/ser2net", "/usr/bin/ser2net"})
        execl(p, "ser2net", "-n", "-c", config.c_str(), "-P", pid.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto ate = std::chrono::steady_clock::now() + 10s;
    for (bool todas = false; !todas && std::chrono::steady_clock::now() < ate;) {
      todas = true;
      for (const auto& s : soquetes) todas = todas && EscutandoUnix(s);
      if (!todas) std::this_thread::sleep_for(10ms);
    }
    for (const auto& s : soquetes) {
      if (!EscutandoUnix(s)) {
        ADD_FAILURE() << "ser2net não escuta em " << s << ": " << fakes::LeArquivo(log);
      }
      pontes_.push_back(std::make_unique<Ponte>(s));
      portas.push_back(pontes_.back()->porta());
      if (portas.back() == 0) ADD_FAILURE() << "sem porta de loopback diante de " << s;
    }
  }
  ~Ser2net() {
    pontes_.clear();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int st = 0;
    const auto ate = std::chrono::steady_clock::now() + 3s;
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > ate) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  std::string Endereco(std::size_t i, const char* esquema) const {
    return std::string(esquema) + "://127.0.0.1:" + std::to_string(portas[i]);
  }
  std::vector<std::uint16_t> portas;

 private:
  pid_t pid_ = -1;
  std::vector<std::unique_ptr<Ponte>> pontes_;
};

}  // namespace quorvelt::teste
