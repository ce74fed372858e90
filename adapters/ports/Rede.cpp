#include "adapters/ports/Rede.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "adapters/system/Motivos.h"

namespace quorvelt::rede {

namespace {

using Clock = std::chrono::steady_clock;

bool HostValido(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  std::size_t rotulo = 0;
  char anterior = '.';
  for (const char c : h) {
    if (c == '.') {
      if (rotulo == 0 || anterior == '-') return false;
      rotulo = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (rotulo == 0 && c == '-') return false;
      if (++rotulo > 63) return false;
    } else {
      return false;
    }
    anterior = c;
  }
  if (anterior == '-') return false;
  // Only digits and dots is an IPv4 address, and must be a whole one.
  if (h.find_first_not_of("0123456789.") == std::string_view::npos) {
    in_addr a{};
    return inet_pton(AF_INET, std::string(h).c_str(), &a) == 1;
  }
  return true;
}

struct FreeAddrinfo {
  void operator()(addrinfo* a) const {
    if (a) freeaddrinfo(a);
  }
};
using Enderecos = std::unique_ptr<addrinfo, FreeAddrinfo>;

// A lookup the caller may stop waiting for: the thread finishes on its own and the state it
// shares with the caller lives until both are done with it.
struct Busca {
  std::mutex m;
  std::condition_variable pronto;
  bool feita = false;
  int codigo = 0;
  Enderecos resultado;
};

std::atomic<Resolvedor> gResolvedor{nullptr};

int ResolveNome(const char* nome, const char* porta, const addrinfo* dica, addrinfo** lista) {
  const Resolvedor r = gResolvedor.load();
  return r ? r(nome, porta, dica, lista) : getaddrinfo(nome, porta, dica, lista);
}

Enderecos Resolve(const Endereco& e, std::chrono::milliseconds prazo, std::string& motivo) {
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  dica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  const std::string porta = std::to_string(e.porta);
  addrinfo* r = nullptr;
  if (getaddrinfo(e.host.c_str(), porta.c_str(), &dica, &r) == 0) return Enderecos(r);

  auto busca = std::make_shared<Busca>();
  try {
    std::thread([busca, host = e.host, porta] {
      addrinfo d{};
      d.ai_family = AF_UNSPEC;
      d.ai_socktype = SOCK_STREAM;
      d.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
      addrinfo* res = nullptr;
      const int codigo = ResolveNome(host.c_str(), porta.c_str(), &d, &res);
      std::lock_guard g(busca->m);
      busca->codigo = codigo;
      busca->resultado.reset(res);
      busca->feita = true;
      busca->pronto.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    motivo = "não foi possível procurar o nome agora";
    return nullptr;
  }
  std::unique_lock g(busca->m);
  if (!busca->pronto.wait_for(g, prazo, [&] { return busca->feita; })) {
    motivo = "o nome não foi encontrado em " + std::to_string((prazo.count() + 999) / 1000) + " s";
    return nullptr;
  }
  if (busca->codigo != 0 || !busca->resultado) {
    motivo = busca->codigo == EAI_AGAIN ? "o servidor de nomes não responde" : "o nome não existe";
    return nullptr;
  }
  return std::move(busca->resultado);
}

constexpr int kSegmento = 536;

int ConectaUm(const addrinfo& a, Clock::time_point ate, int& erro) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    erro = errno;
    return -1;
  }
  // Small segments, as the smallest network carries them: the far side then opens its window
  // again each time its device took a segment's worth, and that is the progress the wait sees
  // (with loopback's 64 KB segments it stayed shut until half its buffer was printed).
  const int segmento = kSegmento;
  if (a.ai_socktype == SOCK_STREAM)
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segmento, sizeof segmento);
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) {
    erro = errno;
    ::close(fd);
    return -1;
  }
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
    if (resta.count() <= 0) {
      erro = ETIMEDOUT;
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) break;
  }
  erro = ErroPendente(fd);
  if (erro != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void DefineResolvedor(Resolvedor r) {
  gResolvedor.store(r);
}

bool EDeRede(const std::string& valor) {
  return valor.find("://") != std::string::npos;
}

Endereco LeEndereco(const std::string& valor, std::string& motivo) {
  motivo.clear();
  Endereco e;
  const auto sep = valor.find("://");
  if (sep == std::string::npos) {
    motivo = "esperado socket://HOST:PORTA ou rfc2217://HOST:PORTA";
    return e;
  }
  std::string esquema = valor.substr(0, sep);
  std::transform(esquema.begin(), esquema.end(), esquema.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (esquema == "socket") {
    e.esquema = Esquema::Socket;
  } else if (esquema == "rfc2217") {
    e.esquema = Esquema::Rfc2217;
  } else {
    motivo = "esquema desconhecido (use socket:// ou rfc2217://)";
    return e;
  }
  std::string_view resto = std::string_view(valor).substr(sep + 3);
  if (!resto.empty() && resto.back() == '/') resto.remove_suffix(1);
  std::string_view host, porta;
  bool temPorta = false;
  if (!resto.empty() && resto.front() == '[') {
    const auto fecha = resto.find(']');
    if (fecha == std::string_view::npos) {
      motivo = "endereço malformado";
      return e;
    }
    host = resto.substr(1, fecha - 1);
    const std::string_view depois = resto.substr(fecha + 1);
    in6_addr a{};
    if (inet_pton(AF_INET6, std::string(host).c_str(), &a) != 1 ||
        (!depois.empty() && depois.front() != ':')) {
      motivo = "endereço malformado";
      return e;
    }
    temPorta = !depois.empty();
    if (temPorta) porta = depois.substr(1);
  } else {
    const auto doisPontos = resto.rfind(':');
    temPorta = doisPontos != std::string_view::npos;
    host = resto.substr(0, temPorta ? doisPontos : resto.size());
    if (temPorta) porta = resto.substr(doisPontos + 1);
    if (host.empty()) {
      motivo = "falta o endereço";
      return e;
    }
    if (!HostValido(host)) {
      motivo = "endereço malformado";
      return e;
    }
  }
  if (!temPorta || porta.empty()) {
    motivo = "falta a porta";
    return e;
  }
  unsigned long n = 0;
  for (const char c : porta) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 65535) {
      motivo = "porta de rede inválida (de 1 a 65535)";
      return e;
    }
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  if (n < 1 || n > 65535) {
    motivo = "porta de rede inválida (de 1 a 65535)";
    return e;
  }
  e.host = std::string(host);
  e.porta = static_cast<std::uint16_t>(n);
  return e;
}

Conexao Conecta(const Endereco& endereco, std::chrono::milliseconds prazoNome,
                std::chrono::milliseconds prazoConexao) {
  Conexao c;
  const Enderecos lista = Resolve(endereco, prazoNome, c.motivo);
  if (!lista) {
    c.enderecoRuim = true;
    return c;
  }
  const auto ate = Clock::now() + prazoConexao;
  int erro = ETIMEDOUT;
  for (const addrinfo* a = lista.get(); a && Clock::now() < ate; a = a->ai_next) {
    c.fd = ConectaUm(*a, ate, erro);
    if (c.fd >= 0) break;
  }
  if (c.fd < 0) {
    c.motivo = erro == ETIMEDOUT
                   ? "sem resposta em " + std::to_string((prazoConexao.count() + 999) / 1000) + " s"
                   : motivos::DaRede(erro);
    return c;
  }
  // A dead device server or printer is found even while nothing is being sent.
  const int um = 1;
  ::setsockopt(c.fd, SOL_SOCKET, SO_KEEPALIVE, &um, sizeof um);
  return c;
}

long Envia(int fd, const char* dados, std::size_t n) {
  for (;;) {
    const ssize_t k = ::send(fd, dados, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k >= 0) return static_cast<long>(k);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool Recebe(int fd, std::string& recebido) {
  char buf[4096];
  for (;;) {
    const ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (k > 0) {
      recebido.append(buf, static_cast<std::size_t>(k));
      continue;
    }
    if (k == 0) {
      errno = 0;
      return false;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

int NaoConfirmados(int fd) {
  int n = 0;
  if (::ioctl(fd, SIOCOUTQ, &n) != 0 || n < 0) return 0;
  return n;
}

int ErroPendente(int fd) {
  int e = 0;
  socklen_t n = sizeof e;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &n) != 0) return errno;
  return e;
}

void AguardaConexaoMinima(Clock::time_point aberta) {
  std::this_thread::sleep_until(aberta + kConexaoMinima);
}

void Fecha(int fd, bool descartar) {
  if (fd < 0) return;
  if (descartar) {
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  ::close(fd);
}

}  // namespace quorvelt::rede
