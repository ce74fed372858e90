#pragma once
// Listening sockets on loopback for the tests' printers and device servers: the system picks
// the port, so tests running side by side never meet on one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quorvelt::fakes {

struct Escuta {
  int fd = -1;              // -1 when it could not be made
  std::uint16_t porta = 0;  // 0 when it could not be made
};

// A socket listening on 127.0.0.1 with room for `fila` waiting connections. `tipo` adds
// SOCK_NONBLOCK; `bufferRecepcao` > 0 is the receive buffer the connections it takes start with.
inline Escuta EscutaNoLoopback(int fila, int bufferRecepcao = 0, int tipo = 0) {
  Escuta e;
  e.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | tipo, 0);
  if (e.fd < 0) return e;
  const int um = 1;
  ::setsockopt(e.fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  if (bufferRecepcao > 0)
    ::setsockopt(e.fd, SOL_SOCKET, SO_RCVBUF, &bufferRecepcao, sizeof bufferRecepcao);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(e.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(e.fd, fila) != 0 ||
      ::getsockname(e.fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(e.fd);
    e.fd = -1;
    return e;
  }
  e.porta = ntohs(a.sin_port);
  return e;
}

// A loopback port where nothing listens (taken from the system and let go at once).
inline std::uint16_t PortaLivre() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  std::uint16_t p = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    p = ntohs(a.sin_port);
  }
  ::close(fd);
  return p;
}

}  // namespace quorvelt::fakes
