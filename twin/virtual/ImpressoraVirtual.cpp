#include "twin/virtual/ImpressoraVirtual.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "adapters/system/Motivos.h"
#include "text/Utf8.h"
#include "twin/preview/Arquivos.h"
#include "twin/virtual/RespostaEscPos.h"

namespace quorvelt {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDocumentoMaximo = 64u << 20;
// On a serial line a document has no end of its own: a second of silence closes it.
constexpr auto kSilencioSerial = std::chrono::milliseconds(1000);

// The stopping end of the printer that takes the signals.
std::atomic<int> gParada{-1};

extern "C" void AoSinal(int) {
  const int fd = gParada.load();
  const char c = 0;
  if (fd >= 0) {
    [[maybe_unused]] const auto n = write(fd, &c, 1);
  }
}

// The printer each word of the state file plays; "muda" answers nothing.
std::optional<escpos::EstadoAparelho> EstadoChamado(const std::string& estado) {
  if (estado == "muda") return std::nullopt;
  if (estado == "sem-papel") return escpos::EstadoAparelho{.semPapel = true};
  if (estado == "papel-acabando") return escpos::EstadoAparelho{.papelAcabando = true};
  if (estado == "tampa-aberta") return escpos::EstadoAparelho{.tampaAberta = true};
  return escpos::EstadoAparelho{};
}

std::string Aparado(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::optional<EnderecoTcp> EnderecoTcp::Le(const std::string& s) {
  const auto dois = s.rfind(':');
  if (dois == std::string::npos || dois == 0) return std::nullopt;
  std::string host = s.substr(0, dois);
  const std::string porta = s.substr(dois + 1);
  if (porta.empty() || porta.size() > 5 ||
      porta.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int p = std::stoi(porta);
  if (p > 65535) return std::nullopt;
  if (host == "localhost") host = "127.0.0.1";
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  in6_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1 && inet_pton(AF_INET6, host.c_str(), &a) != 1)
    return std::nullopt;
  return EnderecoTcp{host, static_cast<std::uint16_t>(p)};
}

ImpressoraVirtual::ImpressoraVirtual(fs::path pasta, std::string quem, std::ostream& relato,
                                     std::ostream& erros)
    : pasta_(std::move(pasta)), quem_(std::move(quem)), relato_(relato), erros_(erros) {
  if (pipe2(parada_, O_CLOEXEC | O_NONBLOCK) != 0) parada_[0] = parada_[1] = -1;
}

ImpressoraVirtual::~ImpressoraVirtual() {
  int eu = parada_[1];
  gParada.compare_exchange_strong(eu, -1);
  for (const auto& [fd, c] : conexoes_) close(fd);
  for (const int fd : {escuta_, mestre_, escravo_, parada_[0], parada_[1]})
    if (fd >= 0) close(fd);
}

bool ImpressoraVirtual::ParaAoSinal() {
  if (parada_[1] < 0) return false;
  gParada.store(parada_[1]);
  struct sigaction sa {};
  sa.sa_handler = AoSinal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

void ImpressoraVirtual::Para() {
  const char c = 0;
  if (parada_[1] >= 0) {
    [[maybe_unused]] const auto n = write(parada_[1], &c, 1);
  }
}

bool ImpressoraVirtual::AbreTerminal() {
  if (openpty(&mestre_, &escravo_, nullptr, nullptr, nullptr) != 0) {
    erros_ << quem_ << ": não foi possível criar o terminal: " << motivos::DoArquivo(errno) << "\n";
    return false;
  }
  termios t{};
  tcgetattr(escravo_, &t);
  cfmakeraw(&t);
  tcsetattr(escravo_, TCSANOW, &t);
  fcntl(mestre_, F_SETFL, O_NONBLOCK);
  fcntl(mestre_, F_SETFD, FD_CLOEXEC);
  fcntl(escravo_, F_SETFD, FD_CLOEXEC);
  // The far end is kept open here too, so a program closing the port is no hang-up.
  serial_.fd = mestre_;
  relato_ << quem_ << ": terminal " << ttyname(escravo_) << "\n" << std::flush;
  return true;
}

bool ImpressoraVirtual::Escuta(const EnderecoTcp& endereco, const std::string& comoDito) {
  sockaddr_storage a{};
  socklen_t tam = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
  if (inet_pton(AF_INET, endereco.numerico.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(endereco.porta);
    tam = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, endereco.numerico.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(endereco.porta);
    tam = sizeof(sockaddr_in6);
  } else {
    erros_ << quem_ << ": não foi possível escutar em " << utf8::Visivel(comoDito) << ": "
           << motivos::DaRede(EINVAL) << "\n";
    return false;
  }
  escuta_ = socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int um = 1;
  setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  if (escuta_ < 0 || bind(escuta_, reinterpret_cast<const sockaddr*>(&a), tam) != 0 ||
      listen(escuta_, 16) != 0) {
    erros_ << quem_ << ": não foi possível escutar em " << utf8::Visivel(comoDito) << ": "
           << motivos::DaRede(errno) << "\n";
    return false;
  }
  sockaddr_storage real{};
  socklen_t t = sizeof real;
  getsockname(escuta_, reinterpret_cast<sockaddr*>(&real), &t);
  char texto[INET6_ADDRSTRLEN] = "";
  int porta = 0;
  if (real.ss_family == AF_INET) {
    const auto* r4 = reinterpret_cast<const sockaddr_in*>(&real);
    inet_ntop(AF_INET, &r4->sin_addr, texto, sizeof texto);
    porta = ntohs(r4->sin_port);
    relato_ << quem_ << ": escutando em socket://" << texto << ":" << porta << "\n";
  } else {
    const auto* r6 = reinterpret_cast<const sockaddr_in6*>(&real);
    inet_ntop(AF_INET6, &r6->sin6_addr, texto, sizeof texto);
    porta = ntohs(r6->sin6_port);
    relato_ << quem_ << ": escutando em socket://[" << texto << "]:" << porta << "\n";
  }
  relato_.flush();
  return true;
}

bool ImpressoraVirtual::Roda() {
  for (;;) {
    std::vector<pollfd> fds{{parada_[0], POLLIN, 0}};
    if (escuta_ >= 0) fds.push_back({escuta_, POLLIN, 0});
    if (mestre_ >= 0) fds.push_back({mestre_, POLLIN, 0});
    for (const auto& [fd, c] : conexoes_) fds.push_back({fd, POLLIN, 0});
    const int espera = mestre_ >= 0 && !serial_.documento.empty() ? 100 : -1;
    if (poll(fds.data(), fds.size(), espera) < 0 && errno != EINTR) {
      erros_ << quem_ << ": " << motivos::DoArquivo(errno) << "\n";
      return false;
    }
    if (fds[0].revents & POLLIN) break;
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == escuta_) {
        Aceita();
      } else if (fds[i].fd == mestre_) {
        LeSerial();
      } else {
        LeConexao(fds[i].fd);
      }
    }
    if (mestre_ >= 0 && !serial_.documento.empty() &&
        std::chrono::steady_clock::now() - serial_.ultimo >= kSilencioSerial)
      Fecha(serial_);
  }
  // Stopping: what was received so far is kept.
  for (auto& [fd, c] : conexoes_) {
    Fecha(c);
    close(fd);
  }
  conexoes_.clear();
  if (mestre_ >= 0) Fecha(serial_);
  relato_ << quem_ << ": parada\n" << std::flush;
  return falhas_ == 0;
}

void ImpressoraVirtual::Aceita() {
  const int fd = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  conexoes_[fd].fd = fd;
}

void ImpressoraVirtual::LeConexao(int fd) {
  Conexao& c = conexoes_[fd];
  char buf[65536];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    Recebe(c, buf, static_cast<std::size_t>(n));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  Fecha(c);
  close(fd);
  conexoes_.erase(fd);
}

void ImpressoraVirtual::LeSerial() {
  char buf[65536];
  const ssize_t n = read(mestre_, buf, sizeof buf);
  if (n > 0) Recebe(serial_, buf, static_cast<std::size_t>(n));
}

void ImpressoraVirtual::Recebe(Conexao& c, const char* buf, std::size_t n) {
  c.ultimo = std::chrono::steady_clock::now();
  if (c.documento.size() + n > kDocumentoMaximo) {
    if (!c.cortado) erros_ << quem_ << ": documento passa de 64 MB: o resto não é guardado\n";
    c.cortado = true;
    n = c.documento.size() < kDocumentoMaximo ? kDocumentoMaximo - c.documento.size() : 0;
  }
  c.documento.append(buf, n);
  // Status requests are answered as they arrive, even in the middle of a document.
  const std::string& d = c.documento;
  std::size_t i = c.lidos;
  for (; i + 2 < d.size(); ++i) {
    if (static_cast<unsigned char>(d[i]) == escpos::kDle &&
        static_cast<unsigned char>(d[i + 1]) == escpos::kEot) {
      Responde(c.fd, static_cast<unsigned char>(d[i + 2]));
      c.pedidos += 3;
      i += 2;
    }
  }
  c.lidos = i;
}

void ImpressoraVirtual::Responde(int fd, unsigned char n) {
  std::string estado = "pronta";
  {
    std::ifstream f(pasta_ / "estado");
    std::string lido;
    if (f && std::getline(f, lido)) estado = Aparado(lido);
    if (estado.empty()) estado = "pronta";
  }
  static const char* kEstados[] = {"pronta", "sem-papel", "papel-acabando", "tampa-aberta", "muda"};
  bool conhecido = false;
  for (const char* e : kEstados) conhecido = conhecido || estado == e;
  if (!conhecido && estado != avisado_) {
    erros_ << quem_ << ": estado desconhecido em " << (pasta_ / "estado").string() << ": "
           << utf8::Visivel(estado) << " (responde como pronta)\n";
    avisado_ = estado;
  }
  const auto aparelho = EstadoChamado(estado);
  if (!aparelho) return;
  const auto b = escpos::Resposta(*aparelho, n);
  if (!b) return;
  [[maybe_unused]] const auto escrito = write(fd, &*b, 1);
}

int ImpressoraVirtual::Proximo() const {
  int maior = 0;
  std::error_code e;
  for (auto it = fs::directory_iterator(pasta_, e); it != fs::directory_iterator();
       it.increment(e)) {
    const std::string nome = it->path().filename().string();
    if (nome.size() == 8 && nome.ends_with(".bin")) {
      try {
        maior = std::max(maior, std::stoi(nome.substr(0, 4)));
      } catch (const std::exception&) {
      }
    }
  }
  return maior + 1;
}

void ImpressoraVirtual::Fecha(Conexao& c) {
  // A connection that only asked for the status carried no document.
  if (c.documento.size() > c.pedidos) {
    char nome[16];
    std::snprintf(nome, sizeof nome, "%04d", Proximo() % 10000);
    const fs::path bin = pasta_ / (std::string(nome) + ".bin");
    std::ofstream f(bin, std::ios::binary | std::ios::trunc);
    f << c.documento;
    f.close();
    if (!f) {
      erros_ << quem_ << ": não foi possível gravar " << bin.string() << "\n";
      ++falhas_;
    } else {
      relato_ << bin.string() << ": " << c.documento.size() << " bytes recebidos\n";
      if (!previa::EscrevePrevias(c.documento, previa::PngAoLado(bin), std::nullopt, relato_,
                                  quem_))
        ++falhas_;
      relato_.flush();
    }
  }
  c.documento.clear();
  c.lidos = c.pedidos = 0;
  c.cortado = false;
}

}  // namespace quorvelt
