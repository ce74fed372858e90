#pragma once
// A print server that stops answering at a chosen exchange: a relay on loopback TCP in front of
// a private cupsd's socket. When the n-th request begins, on a new connection or on one kept
// from an earlier exchange, it stops the server (SIGSTOP) before passing anything of it on, and
// lets it go again (SIGCONT) when told. Everything else
// it passes on unchanged both ways, half-closes included, so client and server see what they
// would see of a server that hung and woke up: the kernel keeps taking bytes meanwhile.
//
// It can also break the connection of the next document (the request that waits for "100
// Continue"): either before the server has its last byte, or once the server answered it,
// dropping that answer, as a connection that breaks at the worst moment does; or it drops the
// client once the whole document came and hands the server its last byte only seconds later,
// as a server too busy to make the job at once.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Loopback.h"

namespace quorvelt::teste {

class Intermediario {
 public:
  Intermediario(std::string socket, pid_t servidor)
      : socket_(std::move(socket)), servidor_(servidor) {
    const fakes::Escuta e = fakes::EscutaNoLoopback(64, 0, SOCK_NONBLOCK);
    escuta_ = e.fd;
    if (e.porta == 0) return;
    porta_ = e.porta;
    if (::pipe2(parar_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    laco_ = std::thread([this] { Laco(); });
  }
  ~Intermediario() {
    Retoma();
    if (laco_.joinable()) {
      const char c = 0;
      (void)!::write(parar_[1], &c, 1);
      laco_.join();
    }
    for (auto& c : ligacoes_) Fecha(c);
    for (int fd : {escuta_, parar_[0], parar_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Intermediario(const Intermediario&) = delete;
  Intermediario& operator=(const Intermediario&) = delete;

  bool ok() const { return porta_ != 0 && laco_.joinable(); }
  std::string endereco() const { return "127.0.0.1:" + std::to_string(porta_); }
  // The server falls silent when request n (from 1) begins; 0: never.
  void SilenciaNa(int n) { silenciaNa_ = n; }
  // Requests begun so far, and connections.
  int trocas() const { return trocas_; }
  int conexoes() const { return conexoes_; }
  // What the client sent in request n (from 1), as far as it went.
  std::string Pedido(int n) const {
    std::lock_guard<std::mutex> l(m_);
    return n >= 1 && n <= static_cast<int>(pedidos_.size()) ? pedidos_[n - 1] : std::string();
  }
  bool silenciado() const { return parado_; }

  enum class Quebra {
    Nenhuma,
    AntesDoFim,   // the server never gets the document's last byte
    SemResposta,  // the server gets it all and answers; the answer never reaches the client
    Tardia,       // the client is dropped at its last byte; the server gets it kAtraso later
  };
  static constexpr auto kAtraso = std::chrono::seconds(5);
  // Documents a Tardia break has since handed whole to the server.
  int entreguesTarde() const { return tardios_; }
  // Breaks the next document's connection so; it happens once.
  void QuebraODocumento(Quebra q) { quebra_ = q; }
  // Documents broken so far.
  int quebrados() const { return quebrados_; }
  // Closes every connection at once, as a server closes its idle ones; returns once they are.
  void Corta() {
    const int antes = cortes_;
    const char c = 1;
    (void)!::write(parar_[1], &c, 1);
    while (cortes_ == antes && laco_.joinable()) std::this_thread::yield();
  }
  void Retoma() {
    std::lock_guard<std::mutex> l(m_);
    if (parado_) ::kill(servidor_, SIGCONT);
    parado_ = false;
  }

 private:
  // Where the client is in its request: headers, then a body of the declared Content-Length
  // or a chunked one; the end of that body is where the next request may begin.
  enum class Parte { Entre, Cabecalho, Corpo, Tamanho, Pedaco, FimPedaco, Rodape };

  // The headers' Content-Length, when they declare one.
  static std::optional<std::size_t> Comprimento(const std::string& cabecalho) {
    std::string minusculo = cabecalho;
    for (char& ch : minusculo) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t i = minusculo.find("\r\ncontent-length:");
    if (i == std::string::npos) return std::nullopt;
    return std::strtoul(minusculo.c_str() + i + 17, nullptr, 10);
  }

  struct Ligacao {
    int cliente = -1, servidor = -1;
    int troca = 0;  // the request under way, from 1
    Parte parte = Parte::Entre;
    std::string linha;
    std::size_t falta = 0;
    std::string paraServidor, paraCliente;
    bool fimCliente = false, fimServidor = false;  // that side sent all it will
    bool fechadoServidor = false, fechadoCliente = false;
    Quebra quebra = Quebra::Nenhuma;  // how this connection's document is broken
    bool completo = false;            // that document's request went whole
    std::string retido;               // a Tardia document's last byte, not yet handed on
    std::chrono::steady_clock::time_point entrega{};  // when it is
  };

  void Aceita() {
    for (;;) {
      const int c = ::accept4(escuta_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (c < 0) return;
      ++conexoes_;
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un u{};
      u.sun_family = AF_UNIX;
      std::strncpy(u.sun_path, socket_.c_str(), sizeof u.sun_path - 1);
      if (::connect(s, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
        ::close(s);
        ::close(c);
        continue;
      }
      ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
      Ligacao l;
      l.cliente = c;
      l.servidor = s;
      ligacoes_.push_back(std::move(l));
    }
  }

  // Follows the client's bytes of one connection, keeping each request's bytes apart and
  // stopping the server where the chosen one begins.
  void Segue(Ligacao& l, const std::string& bytes) {
    std::lock_guard<std::mutex> trava(m_);
    for (const char c : bytes) {
      if (l.parte == Parte::Entre) {
        l.troca = ++trocas_;
        pedidos_.emplace_back();
        if (l.troca == silenciaNa_) {
          ::kill(servidor_, SIGSTOP);
          parado_ = true;
        }
        l.parte = Parte::Cabecalho;
      }
      pedidos_[static_cast<std::size_t>(l.troca) - 1] += c;
      switch (l.parte) {
        case Parte::Cabecalho:
        case Parte::Tamanho:
        case Parte::Rodape:
          l.linha += c;
          if (l.parte == Parte::Cabecalho && l.linha.ends_with("\r\n\r\n")) {
            const std::optional<std::size_t> n = Comprimento(l.linha);
            std::string minusculo = l.linha;
            for (char& ch : minusculo)
              ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (minusculo.find("\r\nexpect: 100-continue\r\n") != std::string::npos)
              l.quebra = quebra_.exchange(Quebra::Nenhuma);
            l.falta = n.value_or(0);
            l.parte = !n ? Parte::Tamanho : l.falta ? Parte::Corpo : Parte::Entre;
            l.linha.clear();
          } else if (l.parte == Parte::Tamanho && l.linha.ends_with("\r\n")) {
            l.falta = std::strtoul(l.linha.c_str(), nullptr, 16);
            l.parte = l.falta ? Parte::Pedaco : Parte::Rodape;
            l.linha.clear();
          } else if (l.parte == Parte::Rodape && l.linha.ends_with("\r\n")) {
            // An empty line ends the trailer, and the request.
            if (l.linha == "\r\n") l.parte = Parte::Entre;
            l.linha.clear();
          }
          break;
        case Parte::Corpo:
          if (--l.falta == 0) {
            l.parte = Parte::Entre;
            if (l.quebra != Quebra::Nenhuma) l.completo = true;
          }
          break;
        case Parte::Pedaco:
          if (--l.falta == 0) {
            l.parte = Parte::FimPedaco;
            l.falta = 2;  // its CR LF
          }
          break;
        case Parte::FimPedaco:
          if (--l.falta == 0) l.parte = Parte::Tamanho;
          break;
        case Parte::Entre:
          break;
      }
    }
  }

  // Moves what one side sent to the other's queue; `fim` once it is done or broken.
  static void Le(int fd, std::string& fila, bool& fim) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        fila.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) fim = true;
      return;
    }
  }
  static bool Escreve(int fd, std::string& fila) {
    while (!fila.empty()) {
      const ssize_t n = ::send(fd, fila.data(), fila.size(), MSG_NOSIGNAL);
      if (n > 0) {
        fila.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      return errno == EAGAIN || errno == EINTR;
    }
    return true;
  }
  static void Fecha(Ligacao& l) {
    if (l.cliente >= 0) ::close(l.cliente);
    if (l.servidor >= 0) ::close(l.servidor);
    l.cliente = l.servidor = -1;
  }

  void Laco() {
    for (;;) {
      std::vector<pollfd> fds{{parar_[0], POLLIN, 0}, {escuta_, POLLIN, 0}};
      // A side with nothing to read or write is left out, so a hung-up socket does not spin.
      const auto espera = [&](int fd, bool fim, const std::string& saida) {
        const short ev = static_cast<short>((fim ? 0 : POLLIN) | (saida.empty() ? 0 : POLLOUT));
        fds.push_back({ev ? fd : -1, ev, 0});
      };
      for (auto& l : ligacoes_) {
        espera(l.cliente, l.fimCliente, l.paraCliente);
        espera(l.servidor, l.fimServidor, l.paraServidor);
      }
      if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) return;
      if (fds[0].revents) {
        char c = 0;
        if (::read(parar_[0], &c, 1) != 1 || c == 0) return;
        for (auto& l : ligacoes_) Fecha(l);
        ligacoes_.clear();
        ++cortes_;
        continue;
      }
      if (fds[1].revents & POLLIN) Aceita();
      for (auto it = ligacoes_.begin(); it != ligacoes_.end();) {
        Ligacao& l = *it;
        if (!l.fimCliente) {
          const std::size_t antes = l.paraServidor.size();
          Le(l.cliente, l.paraServidor, l.fimCliente);
          Segue(l, l.paraServidor.substr(antes));
        }
        if (!l.fimServidor) Le(l.servidor, l.paraCliente, l.fimServidor);
        bool quebrar = false;
        if (l.completo && l.quebra == Quebra::Tardia && l.cliente >= 0) {
          // The client is gone with its document whole; the server waits for the last byte.
          if (!l.paraServidor.empty()) {
            l.retido = l.paraServidor.substr(l.paraServidor.size() - 1);
            l.paraServidor.pop_back();
          }
          l.entrega = std::chrono::steady_clock::now() + kAtraso;
          ::close(l.cliente);
          l.cliente = -1;
          l.fimCliente = l.fechadoCliente = true;
          ++quebrados_;
        }
        if (l.cliente < 0) {
          l.paraCliente.clear();
          if (!l.retido.empty() && std::chrono::steady_clock::now() >= l.entrega) {
            l.paraServidor += l.retido;
            l.retido.clear();
            ++tardios_;
          }
        } else if (l.completo && l.quebra == Quebra::AntesDoFim) {
          // The client waits for the answer now: its request's last byte is the last it sent.
          if (!l.paraServidor.empty()) l.paraServidor.pop_back();
          quebrar = true;
        } else if (l.completo && l.quebra == Quebra::SemResposta) {
          // Past the whole request, the first thing the server says is its answer.
          if (!l.paraCliente.empty()) {
            l.paraCliente.clear();
            quebrar = true;
          }
        }
        bool vivo = Escreve(l.servidor, l.paraServidor) &&
                    (quebrar || l.cliente < 0 || Escreve(l.cliente, l.paraCliente));
        if (quebrar) {
          ++quebrados_;
          vivo = false;
        }
        // A side that said all it will is half-closed towards the other, once its bytes left.
        if (l.fimCliente && l.paraServidor.empty() && l.retido.empty() && !l.fechadoServidor) {
          ::shutdown(l.servidor, SHUT_WR);
          l.fechadoServidor = true;
        }
        if (l.fimServidor && l.paraCliente.empty() && !l.fechadoCliente) {
          ::shutdown(l.cliente, SHUT_WR);
          l.fechadoCliente = true;
        }
        // A dropped client's document is kept on until the server has read it all and closed.
        if (l.fechadoServidor && l.fechadoCliente && (l.cliente >= 0 || l.fimServidor))
          vivo = false;
        if (!vivo) {
          Fecha(l);
          it = ligacoes_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  std::string socket_;
  pid_t servidor_;
  int escuta_ = -1;
  int parar_[2] = {-1, -1};
  int porta_ = 0;
  std::atomic<int> silenciaNa_{0};
  std::atomic<int> conexoes_{0};
  std::atomic<int> trocas_{0};
  std::atomic<int> cortes_{0};
  std::atomic<bool> parado_{false};
  std::atomic<Quebra> quebra_{Quebra::Nenhuma};
  std::atomic<int> quebrados_{0};
  std::atomic<int> tardios_{0};
  mutable std::mutex m_;
  std::vector<std::string> pedidos_;
  std::list<Ligacao> ligacoes_;
  std::thread laco_;
};

}  // namespace quorvelt::teste
