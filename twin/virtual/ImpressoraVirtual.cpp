#include "twin/virtual/ImpressoraVirtual.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "adapters/system/Caminho.h"
#include "adapters/system/Motivos.h"
#include "text/Utf8.h"
#include "twin/preview/Arquivos.h"
#include "twin/virtual/Paginas.h"
#include "twin/virtual/RespostaEscPos.h"

namespace quorvelt {

namespace fs = std::filesystem;

namespace {

// How often the folder's disk is looked at, in bytes written.
constexpr std::uint64_t kOlhaODisco = 1u << 20;
// A connection silent this long may give way to a new one when the printer is full.
constexpr auto kCalada = std::chrono::seconds(1);
// A listener that found no descriptor left rests this long before it accepts again.
constexpr auto kPausaSemDescritor = std::chrono::milliseconds(100);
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

// The number of a name that is digits then ".bin"; 0 for any other.
std::uint64_t NumeroDe(const std::string& nome) {
  if (nome.size() < 5 || nome.size() > 23 || !nome.ends_with(".bin")) return 0;
  const std::string d = nome.substr(0, nome.size() - 4);
  if (d.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoull(d.c_str(), nullptr, 10);
}

// 0001 up to 9999, then 10000 and on: never a number again.
std::string NomeDe(std::uint64_t n) {
  char nome[32];
  std::snprintf(nome, sizeof nome, "%04llu", static_cast<unsigned long long>(n));
  return nome;
}

std::string Mb(std::uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

bool Loopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
  if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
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
                                     std::ostream& erros, LimitesVirtual limites)
    : pasta_(std::move(pasta)),
      quem_(std::move(quem)),
      relato_(relato),
      erros_(erros),
      limites_(limites) {
  if (pipe2(parada_, O_CLOEXEC | O_NONBLOCK) != 0) parada_[0] = parada_[1] = -1;
  reserva_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

ImpressoraVirtual::~ImpressoraVirtual() {
  {
    std::lock_guard l(fila_m_);
    fim_ = true;
  }
  fila_cv_.notify_all();
  if (desenhista_.joinable()) desenhista_.join();
  int eu = parada_[1];
  gParada.compare_exchange_strong(eu, -1);
  for (auto& [fd, c] : conexoes_) {
    if (c.arquivo >= 0) {
      close(c.arquivo);
      unlinkat(pastaFd_, c.temporario.c_str(), 0);
    }
    close(fd);
  }
  for (const int fd : {escuta_, mestre_, escravo_, parada_[0], parada_[1], reserva_, pastaFd_})
    if (fd >= 0) close(fd);
}

void ImpressoraVirtual::Diz(std::ostream& onde, const std::string& texto) {
  std::lock_guard l(saida_);
  onde << texto << std::flush;
}

// Said once for each `chave` while its words stay the same.
void ImpressoraVirtual::Avisa(const std::string& chave, const std::string& texto) {
  auto& antes = avisados_[chave];
  if (antes == texto) return;
  antes = texto;
  Diz(erros_, quem_ + ": " + texto + "\n");
}

// The folder, opened once: every file of the printer is made inside it by name, with no link
// followed on the way there that another user planted. The highest number in it is read now,
// and never again for each document.
bool ImpressoraVirtual::AbrePasta() {
  if (pastaFd_ >= 0) return true;
  caminho::Pasta acima = caminho::AbrePastaDe((pasta_ / "x").string());
  if (acima.fd >= 0) {
    pastaFd_ = openat(acima.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(acima.fd);
  }
  if (pastaFd_ < 0) {
    Diz(erros_, quem_ + ": não foi possível abrir a pasta " + utf8::Visivel(pasta_.string()) +
                    ": " + caminho::Motivo(errno, acima) + "\n");
    return false;
  }
  struct stat st {};
  if (fstat(pastaFd_, &st) == 0) {
    if (st.st_uid != geteuid()) {
      Avisa("pasta", "aviso: a pasta " + utf8::Visivel(pasta_.string()) + " é do usuário " +
                         motivos::UsuarioDe(st.st_uid).nome +
                         "; cada arquivo é criado novo, nunca por cima de outro");
    } else if ((st.st_mode & 022) != 0 && !(st.st_mode & S_ISVTX)) {
      Avisa("pasta", "aviso: outros usuários podem escrever na pasta " +
                         utf8::Visivel(pasta_.string()) +
                         "; cada arquivo é criado novo, nunca por "
                         "cima de outro");
    }
  }
  std::uint64_t maior = 0;
  if (const int dup = openat(pastaFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dup >= 0) {
    if (DIR* d = fdopendir(dup)) {
      while (const dirent* e = readdir(d)) maior = std::max(maior, NumeroDe(e->d_name));
      closedir(d);
    } else {
      close(dup);
    }
  }
  proximo_ = maior + 1;
  desenhista_ = std::thread([this] { Desenhista(); });
  return true;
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
  if (!AbrePasta()) return false;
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
  serial_.origem = "o terminal";
  Diz(relato_, quem_ + ": terminal " + ttyname(escravo_) + "\n");
  return true;
}

bool ImpressoraVirtual::Escuta(const EnderecoTcp& endereco, const std::string& comoDito) {
  if (!AbrePasta()) return false;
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
      listen(escuta_, 64) != 0) {
    erros_ << quem_ << ": não foi possível escutar em " << utf8::Visivel(comoDito) << ": "
           << motivos::DaRede(errno) << "\n";
    return false;
  }
  sockaddr_storage real{};
  socklen_t t = sizeof real;
  getsockname(escuta_, reinterpret_cast<sockaddr*>(&real), &t);
  char texto[INET6_ADDRSTRLEN] = "";
  std::string onde;
  if (real.ss_family == AF_INET) {
    const auto* r4 = reinterpret_cast<const sockaddr_in*>(&real);
    inet_ntop(AF_INET, &r4->sin_addr, texto, sizeof texto);
    onde = std::string("socket://") + texto + ":" + std::to_string(ntohs(r4->sin_port));
  } else {
    const auto* r6 = reinterpret_cast<const sockaddr_in6*>(&real);
    inet_ntop(AF_INET6, &r6->sin6_addr, texto, sizeof texto);
    onde = std::string("socket://[") + texto + "]:" + std::to_string(ntohs(r6->sin6_port));
  }
  Diz(relato_, quem_ + ": escutando em " + onde + "\n");
  // Anyone who reaches the port may fill the folder (up to the limits): said, not refused.
  if (!Loopback(real)) {
    Diz(erros_, quem_ + ": aviso: escutando em " + onde +
                    ", que outras máquinas da rede alcançam: qualquer uma pode mandar documentos "
                    "para a pasta; para só esta máquina, use --tcp 127.0.0.1:PORTA\n");
  }
  return true;
}

bool ImpressoraVirtual::Roda() {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    const auto agora = Clock::now();
    std::vector<pollfd> fds{{parada_[0], POLLIN, 0}};
    // Full, the listener waits until a connection has been silent long enough to give way.
    auto calada = Clock::time_point::min();
    if (conexoes_.size() >= limites_.conexoes && !conexoes_.empty()) {
      calada = std::min_element(
                   conexoes_.begin(), conexoes_.end(),
                   [](const auto& a, const auto& b) { return a.second.ultimo < b.second.ultimo; })
                   ->second.ultimo +
               kCalada;
    }
    const auto volta = std::max(escutaVolta_, calada);
    if (escuta_ >= 0 && agora >= volta) fds.push_back({escuta_, POLLIN, 0});
    if (mestre_ >= 0) fds.push_back({mestre_, POLLIN, 0});
    // The wait ends in time for the first connection to fall idle, and for a silent serial line.
    auto ate = Clock::time_point::max();
    for (const auto& [fd, c] : conexoes_) {
      fds.push_back({fd, POLLIN, 0});
      ate = std::min(ate, c.ultimo + limites_.ocioso);
    }
    if (mestre_ >= 0 && serial_.tamanho > 0) ate = std::min(ate, serial_.ultimo + kSilencioSerial);
    if (escuta_ >= 0 && agora < volta) ate = std::min(ate, volta);
    const int espera =
        ate == Clock::time_point::max()
            ? -1
            : static_cast<int>(std::clamp<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(ate - agora).count() + 1, 0,
                  60000));
    if (poll(fds.data(), fds.size(), espera) < 0 && errno != EINTR) {
      Diz(erros_, quem_ + ": " + motivos::DoArquivo(errno) + "\n");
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
    // A connection that sends nothing for a while ends, and what it sent is a document.
    const auto depois = Clock::now();
    for (auto it = conexoes_.begin(); it != conexoes_.end();) {
      if (depois - it->second.ultimo >= limites_.ocioso) {
        Fecha(it->second);
        close(it->first);
        it = conexoes_.erase(it);
      } else {
        ++it;
      }
    }
    if (mestre_ >= 0 && serial_.tamanho > 0 && depois - serial_.ultimo >= kSilencioSerial)
      Fecha(serial_);
  }
  // Stopping: what was received so far is kept, and drawn.
  for (auto& [fd, c] : conexoes_) {
    Fecha(c);
    close(fd);
  }
  conexoes_.clear();
  if (mestre_ >= 0) Fecha(serial_);
  {
    std::lock_guard l(fila_m_);
    fim_ = true;
  }
  fila_cv_.notify_all();
  if (desenhista_.joinable()) desenhista_.join();
  Diz(relato_, quem_ + ": parada\n");
  return falhas_ == 0;
}

// At the limit of connections, the one that has sent nothing for the longest gives way, once it
// has been silent a moment: a crowd of silent connections never keeps a real sender out, and a
// connection just taken is never dropped before its bytes were read. False when none can go
// yet (the listener then rests until one can).
bool ImpressoraVirtual::AbreEspaco() {
  using Clock = std::chrono::steady_clock;
  if (conexoes_.size() < limites_.conexoes) return true;
  auto velha = std::min_element(
      conexoes_.begin(), conexoes_.end(),
      [](const auto& a, const auto& b) { return a.second.ultimo < b.second.ultimo; });
  if (Clock::now() - velha->second.ultimo < kCalada) return false;
  Avisa("limite", std::to_string(limites_.conexoes) +
                      " conexões abertas, o limite: a que estava há mais tempo sem mandar nada "
                      "foi fechada");
  Fecha(velha->second);
  close(velha->first);
  conexoes_.erase(velha);
  return true;
}

void ImpressoraVirtual::Aceita() {
  for (int i = 0; i < 64; ++i) {
    if (!AbreEspaco()) return;
    sockaddr_storage de{};
    socklen_t tam = sizeof de;
    int fd = accept4(escuta_, reinterpret_cast<sockaddr*>(&de), &tam, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
      // No descriptor left: the one kept aside takes the connection, which is closed at once,
      // so the listener is not woken again and again for it; then a short rest.
      Avisa("descritores", "arquivos abertos demais: uma conexão foi recusada (" +
                               std::to_string(conexoes_.size()) + " abertas)");
      if (reserva_ >= 0) {
        close(reserva_);
        const int recusada = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        if (recusada >= 0) close(recusada);
        reserva_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
      }
      escutaVolta_ = std::chrono::steady_clock::now() + kPausaSemDescritor;
      return;
    }
    if (fd < 0) return;
    Conexao& c = conexoes_[fd];
    c.fd = fd;
    c.ultimo = std::chrono::steady_clock::now();
    char texto[INET6_ADDRSTRLEN] = "";
    if (de.ss_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&de)->sin_addr, texto, sizeof texto);
      c.origem = std::string("a conexão de ") + texto + ":" +
                 std::to_string(ntohs(reinterpret_cast<const sockaddr_in*>(&de)->sin_port));
    } else {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&de)->sin6_addr, texto,
                sizeof texto);
      c.origem = std::string("a conexão de [") + texto + "]:" +
                 std::to_string(ntohs(reinterpret_cast<const sockaddr_in6*>(&de)->sin6_port));
    }
  }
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
  // Status requests are answered as they arrive, even in the middle of a document; one may
  // straddle two reads.
  std::size_t i = 0;
  const std::string antes = std::exchange(c.cauda, {});
  const auto byte = [&](std::size_t k) -> unsigned char {
    return static_cast<unsigned char>(k < antes.size() ? antes[k] : buf[k - antes.size()]);
  };
  const std::size_t total = antes.size() + n;
  for (; i + 2 < total; ++i) {
    if (byte(i) == escpos::kDle && byte(i + 1) == escpos::kEot) {
      Responde(c.fd, byte(i + 2));
      c.pedidos += 3;
      i += 2;
    }
  }
  for (; i < total; ++i) c.cauda += static_cast<char>(byte(i));
  Guarda(c, buf, n);
}

void ImpressoraVirtual::Corta(Conexao& c, const std::string& motivo) {
  if (!c.cortado)
    Diz(erros_, quem_ + ": o documento d" + c.origem.substr(1) + " " + motivo +
                    ": o resto não é guardado\n");
  c.cortado = true;
}

// What arrives goes to the document's own hidden file at once: memory holds one read, however
// many connections send and however much.
void ImpressoraVirtual::Guarda(Conexao& c, const char* buf, std::size_t n) {
  if (c.cortado || n == 0) return;
  if (c.tamanho + n > limites_.documento) {
    n = static_cast<std::size_t>(limites_.documento - c.tamanho);
    Corta(c, "passa de " + Mb(limites_.documento));
  }
  if (emCurso_ + n > limites_.emCurso) {
    n = static_cast<std::size_t>(limites_.emCurso - std::min(emCurso_, limites_.emCurso));
    Corta(c, "passaria os " + Mb(limites_.emCurso) +
                 " que os documentos ainda chegando podem ocupar juntos");
  }
  gravados_ += n;
  if (gravados_ >= kOlhaODisco) {
    gravados_ = 0;
    struct statvfs v {};
    if (fstatvfs(pastaFd_, &v) == 0 &&
        static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize < limites_.discoLivre) {
      Corta(c, "encheria o disco da pasta (menos de " + Mb(limites_.discoLivre) + " livres)");
      n = 0;
    }
  }
  if (n == 0) return;
  if (c.arquivo < 0) {
    for (int tentativa = 0; tentativa < 100 && c.arquivo < 0; ++tentativa) {
      c.temporario = ".recebendo." + caminho::Sufixo();
      c.arquivo = openat(pastaFd_, c.temporario.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (c.arquivo < 0 && errno != EEXIST) break;
    }
    if (c.arquivo < 0) {
      Corta(c, "não pôde ser gravado (" + motivos::DoArquivo(errno) + ")");
      ++falhas_;
      return;
    }
  }
  std::size_t feito = 0;
  while (feito < n) {
    const ssize_t k = write(c.arquivo, buf + feito, n - feito);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      Corta(c, "não pôde ser gravado (" + motivos::DoArquivo(k < 0 ? errno : ENOSPC) + ")");
      ++falhas_;
      break;
    }
    feito += static_cast<std::size_t>(k);
  }
  c.tamanho += feito;
  emCurso_ += feito;
}

// The word in the folder's `estado`: a regular file's first line, read a few bytes at most and
// never through a link; a FIFO or a device standing there is not opened for reading.
std::string ImpressoraVirtual::LeEstado() {
  const std::string nome = utf8::Visivel((pasta_ / "estado").string());
  const int fd =
      openat(pastaFd_, "estado", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      Avisa("estado", nome + ": " +
                          (errno == ELOOP ? std::string("é um link simbólico, que não é "
                                                        "seguido")
                                          : motivos::DoArquivo(errno)) +
                          " (responde como pronta)");
    return "pronta";
  }
  struct stat st {};
  std::string lido;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Avisa("estado", nome + ": não é um arquivo comum (responde como pronta)");
  } else {
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) lido.assign(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  lido = Aparado(lido.substr(0, lido.find('\n')));
  return lido.empty() ? "pronta" : lido;
}

void ImpressoraVirtual::Responde(int fd, unsigned char n) {
  const std::string estado = LeEstado();
  static const char* kEstados[] = {"pronta", "sem-papel", "papel-acabando", "tampa-aberta", "muda"};
  bool conhecido = false;
  for (const char* e : kEstados) conhecido = conhecido || estado == e;
  if (!conhecido) {
    std::string mostrado = utf8::Valido(estado);
    if (utf8::Comprimento(mostrado) > 40) mostrado = utf8::Prefixo(mostrado, 40) + "...";
    Avisa("palavra", "estado desconhecido em " + utf8::Visivel((pasta_ / "estado").string()) +
                         ": " + utf8::Visivel(mostrado) + " (responde como pronta)");
  }
  const auto aparelho = EstadoChamado(estado);
  if (!aparelho) return;
  const auto b = escpos::Resposta(*aparelho, n);
  if (!b) return;
  [[maybe_unused]] const auto escrito = write(fd, &*b, 1);
}

// A finished document takes the next number by a link, which never replaces a file: a number
// another printer on the same folder took meanwhile is passed over. Its pictures are drawn by
// the worker.
void ImpressoraVirtual::Fecha(Conexao& c) {
  if (c.arquivo >= 0) close(c.arquivo);
  emCurso_ -= std::min(emCurso_, c.tamanho);
  // A connection that only asked for the status carried no document.
  if (c.arquivo >= 0 && c.tamanho <= c.pedidos) unlinkat(pastaFd_, c.temporario.c_str(), 0);
  if (c.arquivo >= 0 && c.tamanho > c.pedidos) {
    std::string nome;
    int erro = 0;
    for (int tentativa = 0; tentativa < 100000; ++tentativa) {
      nome = NomeDe(proximo_) + ".bin";
      if (linkat(pastaFd_, c.temporario.c_str(), pastaFd_, nome.c_str(), 0) == 0) {
        erro = 0;
        break;
      }
      erro = errno;
      if (erro != EEXIST) break;
      ++proximo_;
    }
    unlinkat(pastaFd_, c.temporario.c_str(), 0);
    const std::string caminho = (pasta_ / nome).string();
    if (erro != 0) {
      Diz(erros_, quem_ + ": não foi possível gravar " + utf8::Visivel(caminho) + " (" +
                      motivos::DoArquivo(erro) + ")\n");
      ++falhas_;
    } else {
      ++proximo_;
      Diz(relato_, caminho + ": " + std::to_string(c.tamanho) + " bytes recebidos\n");
      {
        std::lock_guard l(fila_m_);
        fila_.push_back(nome);
      }
      fila_cv_.notify_one();
    }
  }
  c.arquivo = -1;
  c.temporario.clear();
  c.tamanho = c.pedidos = 0;
  c.cauda.clear();
  c.cortado = false;
}

void ImpressoraVirtual::Desenhista() {
  for (;;) {
    std::string nome;
    {
      std::unique_lock l(fila_m_);
      fila_cv_.wait(l, [&] { return fim_ || !fila_.empty(); });
      if (fila_.empty()) return;
      nome = fila_.front();
      fila_.pop_front();
    }
    Desenha(nome);
  }
}

// One document's pictures, beside it: the printer's languages by the preview; pages (PDF,
// PostScript) by the system's programs, in a folder of the printer's own, then moved beside
// the document.
void ImpressoraVirtual::Desenha(const std::string& nome) {
  const fs::path bin = pasta_ / nome;
  std::string bytes;
  if (const int fd = openat(pastaFd_, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
      bytes.append(buf, static_cast<std::size_t>(n));
    close(fd);
  }
  const paginas::Tipo tipo = paginas::Reconhece(bytes);
  if (tipo == paginas::Tipo::Nenhum) {
    std::ostringstream relato;
    if (!previa::EscrevePrevias(bytes, previa::PngAoLado(bin), linguagem_, relato, quem_))
      ++falhas_;
    Diz(relato_, relato.str());
    return;
  }
  const std::string base = NomeDe(std::strtoull(nome.c_str(), nullptr, 10));
  std::string modelo = (pasta_ / ".paginas.XXXXXX").string();
  if (!mkdtemp(modelo.data())) {
    Diz(erros_, quem_ + ": " + utf8::Visivel(bin.string()) + " é " + paginas::Nome(tipo) +
                    " e não foi desenhado (" + motivos::DoArquivo(errno) + ")\n");
    ++falhas_;
    return;
  }
  const paginas::Desenho d = paginas::Desenha(bytes, tipo, modelo, 100, limites_.paginas);
  std::ostringstream relato;
  for (std::size_t i = 0; i < d.paginas.size(); ++i) {
    const std::string png = base + (i == 0 ? "" : "-" + std::to_string(i + 1)) + ".png";
    if (rename(d.paginas[i].c_str(), (pasta_ / png).c_str()) == 0) {
      relato << (pasta_ / png).string() << ": " << paginas::Nome(tipo) << ", página " << i + 1
             << "\n";
    }
  }
  Diz(relato_, relato.str());
  if (!d.motivo.empty()) {
    Diz(erros_, quem_ + ": " + utf8::Visivel(bin.string()) + " é " + paginas::Nome(tipo) + " e " +
                    (d.paginas.empty() ? "não foi desenhado: " : "foi desenhado em parte: ") +
                    d.motivo + "\n");
    if (d.paginas.empty()) ++falhas_;
  }
  // The folder of the printer's own goes, with what the program left in it.
  if (DIR* dir = opendir(modelo.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        unlink((modelo + "/" + e->d_name).c_str());
    }
    closedir(dir);
  }
  rmdir(modelo.c_str());
}

}  // namespace quorvelt
