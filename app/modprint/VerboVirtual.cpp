// modprint virtual PASTA --tcp HOST:PORTA | --pty: a printer with no device, for technicians
// and tests. It takes documents as a network or serial printer would, keeps each one as
// NNNN.bin with its pictures in PASTA, and answers the ESC/POS real-time status requests
// (DLE EOT n) from what PASTA/estado says.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <system_error>

#include "adapters/system/Motivos.h"
#include "app/modprint/Previas.h"
#include "app/modprint/Verbos.h"

namespace quorvelt::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDocumentoMaximo = 64u << 20;
// On a serial line a document has no end of its own: a second of silence closes it.
constexpr auto kSilencioSerial = std::chrono::milliseconds(1000);

int sinal[2] = {-1, -1};

extern "C" void AoSinal(int) {
  const char c = 0;
  [[maybe_unused]] const auto n = write(sinal[1], &c, 1);
}

// The ESC/POS real-time status bytes for each state: DLE EOT 1 (printer), 2 (offline cause),
// 3 (errors), 4 (roll paper sensor). Bits 1 and 4 are always set; 0x08 of the first is
// "offline", 0x04 and 0x20 of the second "cover open" and "stopped at paper end", 0x0C and 0x60
// of the fourth "paper near end" and "paper end".
struct Resposta {
  std::uint8_t n1, n2, n3, n4;
};

std::optional<Resposta> RespostaDoEstado(const std::string& estado) {
  if (estado == "muda") return std::nullopt;
  if (estado == "sem-papel") return Resposta{0x1A, 0x32, 0x12, 0x7E};
  if (estado == "papel-acabando") return Resposta{0x12, 0x12, 0x12, 0x1E};
  if (estado == "tampa-aberta") return Resposta{0x1A, 0x16, 0x12, 0x12};
  return Resposta{0x12, 0x12, 0x12, 0x12};
}

std::string Aparado(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

struct Conexao {
  int fd = -1;
  std::string documento;
  std::size_t lidos = 0;    // how far status requests were looked for
  std::size_t pedidos = 0;  // bytes that were status requests
  bool cortado = false;
  std::chrono::steady_clock::time_point ultimo{};
};

class Virtual {
 public:
  explicit Virtual(fs::path pasta) : pasta_(std::move(pasta)) {}

  int Roda(int escuta, int pty) {
    escuta_ = escuta;
    pty_ = pty;
    if (pty_ >= 0) serial_.fd = pty_;
    for (;;) {
      std::vector<pollfd> fds{{sinal[0], POLLIN, 0}};
      if (escuta_ >= 0) fds.push_back({escuta_, POLLIN, 0});
      if (pty_ >= 0) fds.push_back({pty_, POLLIN, 0});
      for (const auto& [fd, c] : conexoes_) fds.push_back({fd, POLLIN, 0});
      const int espera = pty_ >= 0 && !serial_.documento.empty() ? 100 : -1;
      if (poll(fds.data(), fds.size(), espera) < 0 && errno != EINTR) {
        std::cerr << "modprint virtual: " << motivos::DoArquivo(errno) << "\n";
        return kFalso;
      }
      if (fds[0].revents & POLLIN) break;
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == escuta_) {
          Aceita();
        } else if (fds[i].fd == pty_) {
          LeSerial();
        } else {
          LeConexao(fds[i].fd);
        }
      }
      if (pty_ >= 0 && !serial_.documento.empty() &&
          std::chrono::steady_clock::now() - serial_.ultimo >= kSilencioSerial)
        Fecha(serial_);
    }
    // Stopping: what was received so far is kept.
    for (auto& [fd, c] : conexoes_) {
      Fecha(c);
      close(fd);
    }
    if (pty_ >= 0) Fecha(serial_);
    std::cout << "modprint virtual: parada\n" << std::flush;
    return falhas_ == 0 ? kOk : kFalso;
  }

 private:
  void Aceita() {
    const int fd = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    conexoes_[fd].fd = fd;
  }

  void LeConexao(int fd) {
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

  void LeSerial() {
    char buf[65536];
    const ssize_t n = read(pty_, buf, sizeof buf);
    if (n > 0) Recebe(serial_, buf, static_cast<std::size_t>(n));
  }

  void Recebe(Conexao& c, const char* buf, std::size_t n) {
    c.ultimo = std::chrono::steady_clock::now();
    if (c.documento.size() + n > kDocumentoMaximo) {
      if (!c.cortado)
        std::cerr << "modprint virtual: documento passa de 64 MB: o resto não é guardado\n";
      c.cortado = true;
      n = c.documento.size() < kDocumentoMaximo ? kDocumentoMaximo - c.documento.size() : 0;
    }
    c.documento.append(buf, n);
    // Status requests are answered as they arrive, even in the middle of a document.
    const std::string& d = c.documento;
    std::size_t i = c.lidos;
    for (; i + 2 < d.size(); ++i) {
      if (d[i] == '\x10' && d[i + 1] == '\x04') {
        Responde(c.fd, static_cast<unsigned char>(d[i + 2]));
        c.pedidos += 3;
        i += 2;
      }
    }
    c.lidos = i;
  }

  void Responde(int fd, unsigned char n) {
    std::string estado = "pronta";
    {
      std::ifstream f(pasta_ / "estado");
      std::string lido;
      if (f && std::getline(f, lido)) estado = Aparado(lido);
      if (estado.empty()) estado = "pronta";
    }
    static const char* kEstados[] = {"pronta", "sem-papel", "papel-acabando", "tampa-aberta",
                                     "muda"};
    bool conhecido = false;
    for (const char* e : kEstados) conhecido = conhecido || estado == e;
    if (!conhecido && estado != avisado_) {
      std::cerr << "modprint virtual: estado desconhecido em " << (pasta_ / "estado").string()
                << ": " << Visivel(estado) << " (responde como pronta)\n";
      avisado_ = estado;
    }
    const auto r = RespostaDoEstado(estado);
    if (!r || n < 1 || n > 4) return;
    const std::uint8_t b = n == 1 ? r->n1 : n == 2 ? r->n2 : n == 3 ? r->n3 : r->n4;
    [[maybe_unused]] const auto escrito = write(fd, &b, 1);
  }

  int Proximo() const {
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

  void Fecha(Conexao& c) {
    // A connection that only asked for the status carried no document.
    if (c.documento.size() > c.pedidos) {
      char nome[16];
      std::snprintf(nome, sizeof nome, "%04d", Proximo() % 10000);
      const fs::path bin = pasta_ / (std::string(nome) + ".bin");
      std::ofstream f(bin, std::ios::binary | std::ios::trunc);
      f << c.documento;
      f.close();
      if (!f) {
        std::cerr << "modprint virtual: não foi possível gravar " << bin.string() << "\n";
        ++falhas_;
      } else {
        std::cout << bin.string() << ": " << c.documento.size() << " bytes recebidos\n";
        if (!EscrevePrevias(c.documento, PngAoLado(bin), std::nullopt, std::cout,
                            "modprint virtual"))
          ++falhas_;
        std::cout.flush();
      }
    }
    c.documento.clear();
    c.lidos = c.pedidos = 0;
    c.cortado = false;
  }

  fs::path pasta_;
  int escuta_ = -1, pty_ = -1;
  std::map<int, Conexao> conexoes_;
  Conexao serial_;
  std::string avisado_;
  int falhas_ = 0;
};

// HOST:PORTA with a numeric address (127.0.0.1, [::1]) or localhost; nothing when malformed.
std::optional<std::pair<sockaddr_storage, socklen_t>> Endereco(const std::string& s) {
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
  sockaddr_storage a{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(p));
    return std::make_pair(a, static_cast<socklen_t>(sizeof(sockaddr_in)));
  }
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(p));
    return std::make_pair(a, static_cast<socklen_t>(sizeof(sockaddr_in6)));
  }
  return std::nullopt;
}

int Roda(const std::vector<std::string>& args) {
  const Verbo& v = VerboChamado("virtual");
  if (args.size() < 2) return ErroDeUso(v, "falta PASTA e --tcp HOST:PORTA ou --pty");
  const fs::path pasta = args[0];
  if (args[0].empty()) return ErroDeUso(v, "PASTA vazia");
  bool comPty = false;
  std::string tcp;
  if (args[1] == "--pty" && args.size() == 2) {
    comPty = true;
  } else if (args[1] == "--tcp" && args.size() == 3) {
    tcp = args[2];
  } else {
    return ErroDeUso(v, "depois de PASTA: --tcp HOST:PORTA ou --pty");
  }
  std::optional<std::pair<sockaddr_storage, socklen_t>> endereco;
  if (!comPty) {
    endereco = Endereco(tcp);
    if (!endereco)
      return ErroDeUso(v, "endereço inválido: " + Visivel(tcp) +
                              " (um endereço numérico ou localhost, e a porta)");
  }
  std::error_code e;
  fs::create_directories(pasta, e);
  if (!fs::is_directory(pasta, e)) {
    std::cerr << "modprint virtual: não foi possível criar a pasta " << Visivel(pasta.string())
              << "\n";
    return kFalso;
  }
  if (pipe2(sinal, O_CLOEXEC | O_NONBLOCK) != 0) return kFalso;
  struct sigaction sa {};
  sa.sa_handler = AoSinal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int escuta = -1, mestre = -1, escravo = -1;
  if (comPty) {
    if (openpty(&mestre, &escravo, nullptr, nullptr, nullptr) != 0) {
      std::cerr << "modprint virtual: não foi possível criar o terminal: "
                << motivos::DoArquivo(errno) << "\n";
      return kFalso;
    }
    termios t{};
    tcgetattr(escravo, &t);
    cfmakeraw(&t);
    tcsetattr(escravo, TCSANOW, &t);
    fcntl(mestre, F_SETFL, O_NONBLOCK);
    fcntl(mestre, F_SETFD, FD_CLOEXEC);
    fcntl(escravo, F_SETFD, FD_CLOEXEC);
    // The far end is kept open here too, so a program closing the port is no hang-up.
    std::cout << "modprint virtual: terminal " << ttyname(escravo) << "\n" << std::flush;
  } else {
    const auto& [a, tam] = *endereco;
    escuta = socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int um = 1;
    setsockopt(escuta, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    if (escuta < 0 || bind(escuta, reinterpret_cast<const sockaddr*>(&a), tam) != 0 ||
        listen(escuta, 16) != 0) {
      std::cerr << "modprint virtual: não foi possível escutar em " << Visivel(tcp) << ": "
                << motivos::DaRede(errno) << "\n";
      return kFalso;
    }
    sockaddr_storage real{};
    socklen_t t = sizeof real;
    getsockname(escuta, reinterpret_cast<sockaddr*>(&real), &t);
    char texto[INET6_ADDRSTRLEN] = "";
    int porta = 0;
    if (real.ss_family == AF_INET) {
      const auto* r4 = reinterpret_cast<const sockaddr_in*>(&real);
      inet_ntop(AF_INET, &r4->sin_addr, texto, sizeof texto);
      porta = ntohs(r4->sin_port);
      std::cout << "modprint virtual: escutando em socket://" << texto << ":" << porta << "\n";
    } else {
      const auto* r6 = reinterpret_cast<const sockaddr_in6*>(&real);
      inet_ntop(AF_INET6, &r6->sin6_addr, texto, sizeof texto);
      porta = ntohs(r6->sin6_port);
      std::cout << "modprint virtual: escutando em socket://[" << texto << "]:" << porta << "\n";
    }
    std::cout.flush();
  }
  const int r = Virtual(pasta).Roda(escuta, mestre);
  if (escuta >= 0) close(escuta);
  if (mestre >= 0) close(mestre);
  if (escravo >= 0) close(escravo);
  return r;
}

const Registro r{{"virtual", "PASTA --tcp HOST:PORTA | --pty",
                  "uma impressora sem aparelho: guarda e desenha o que recebe, responde ao estado",
                  "Faz as vezes de uma impressora de rede (--tcp, um endereço numérico ou\n"
                  "localhost; porta 0 escolhe uma livre) ou serial (--pty, cujo terminal é dito\n"
                  "na saída). Cada documento recebido (uma conexão, ou na serial o que chega até\n"
                  "um segundo de silêncio) é gravado em PASTA/NNNN.bin, com os seus desenhos\n"
                  "PNG ao lado, como em modprint previa. Responde aos pedidos de estado ESC/POS\n"
                  "(DLE EOT 1, 2, 3 e 4) conforme o arquivo PASTA/estado: pronta, sem-papel,\n"
                  "papel-acabando, tampa-aberta ou muda (não responde); sem o arquivo, pronta.\n"
                  "Para com SIGINT ou SIGTERM, guardando o que já recebeu.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
