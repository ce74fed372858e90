#pragma once
// Devices on the network behind a port: `socket://HOST:PORT` (a raw TCP connection: a serial
// device server, a label printer's port 9100) and `rfc2217://HOST:PORT` (a serial device server
// that takes the line settings over the connection). Reading the address, finding the host and
// connecting are each bounded in time; the connection is non-blocking.

#include <chrono>
#include <cstdint>
#include <string>

struct addrinfo;

namespace quorvelt::rede {

enum class Esquema { Socket, Rfc2217 };

struct Endereco {
  Esquema esquema = Esquema::Socket;
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  std::uint16_t porta = 0;
};

// Whether a mapped value names a network device rather than a device path.
bool EDeRede(const std::string& valor);

// Reads "scheme://host:port"; `motivo` says what is wrong, in the operator's words, when the
// value cannot be used (and then the result means nothing).
Endereco LeEndereco(const std::string& valor, std::string& motivo);

inline constexpr std::chrono::milliseconds kPrazoNome{3000};  // finding the host
// The least time a raw connection stays open. A serial device server opens its device only once
// the connection is made, and one that sees the connection close first drops what it was sent
// (ser2net does, within the first milliseconds); a short check or card could be lost so.
inline constexpr std::chrono::milliseconds kConexaoMinima{250};
inline constexpr std::chrono::milliseconds kPrazoConexao{5000};  // connecting to it

// What went wrong on the way to a host: a value that names no reachable host is the port's
// fault (the value), a host that does not take the connection is the device's.
struct Conexao {
  int fd = -1;                // connected, non-blocking, close-on-exec; -1 on failure
  bool enderecoRuim = false;  // the host could not be found in time
  std::string motivo;         // why not, in the operator's words
};

// Finds the addresses of a host name as getaddrinfo does, with its arguments and results (a
// list freed with freeaddrinfo). Addresses written as numbers never reach it.
using Resolvedor = int (*)(const char* nome, const char* porta, const addrinfo* dica,
                           addrinfo** lista);
// Puts `r` in place of the system's resolver for this process (null puts the system's back):
// a test answers names itself, slowly or never, and no name server is asked.
void DefineResolvedor(Resolvedor r);

// Finds the host (within kPrazoNome) and connects to it (within kPrazoConexao).
Conexao Conecta(const Endereco& endereco, std::chrono::milliseconds prazoNome = kPrazoNome,
                std::chrono::milliseconds prazoConexao = kPrazoConexao);

// Hands bytes to the connection without waiting and without SIGPIPE: the count taken, 0 when it
// takes nothing now, -1 with errno set when the connection is gone.
long Envia(int fd, const char* dados, std::size_t n);
// Reads what the other side sent, without waiting, into `recebido` (appended). False when the
// other side has closed the connection or it failed (errno set; 0 for an orderly close).
bool Recebe(int fd, std::string& recebido);
// Bytes the socket has taken and the other side has not yet acknowledged.
int NaoConfirmados(int fd);
// The error the connection met, or 0.
int ErroPendente(int fd);
// Waits, if need be, until a connection made at `aberta` has lasted kConexaoMinima.
void AguardaConexaoMinima(std::chrono::steady_clock::time_point aberta);
// Closes the connection; with `descartar`, drops what has not left (the other side is reset).
void Fecha(int fd, bool descartar);

}  // namespace quorvelt::rede
