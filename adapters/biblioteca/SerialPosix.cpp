#include "adapters/biblioteca/SerialPosix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "adapters/Fabricas.h"
#include "adapters/biblioteca/Rede.h"
#include "devices/EnviaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::pair<int, speed_t>, 11> kVelocidades{{
    {110, B110},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

// A field of the line-settings text may be padded with spaces and tabs alike.
std::string_view SemEspacosNemTabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int> Inteiro(std::string_view s) {
  int v = 0;
  const auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || fim != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

[[noreturn]] void Recusa(const std::string& texto, const char* motivo) {
  throw Falha(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido) + " (\"" +
                                        utf8::SemControles(texto) + "\": " + motivo + ")");
}

// The failure `numero` with what went wrong on `dispositivo`.
Falha FalhaCom(int numero, const std::string& dispositivo, const std::string& detalhe) {
  return Falha(numero, erro::Mensagem(numero) + " (" + dispositivo + ": " + detalhe + ")");
}

// What the system was doing when errno was set: it decides the number of an ambiguous errno.
enum class Fase { Abrindo, Configurando, Escrevendo };

// The one place where an errno becomes a failure the operator can read.
Falha FalhaDoSistema(int e, Fase fase, const std::string& dispositivo) {
  const int porFase = fase == Fase::Abrindo        ? erro::kPortaInexistente
                      : fase == Fase::Configurando ? erro::kEstadoInvalido
                                                   : erro::kFalhaEscrita;
  int numero = porFase;
  std::string detalhe;
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      numero = erro::kPortaInexistente;
      detalhe = "o dispositivo não existe";
      break;
    case ENODEV:
    case ENXIO:
      detalhe = "o dispositivo está ausente ou foi desconectado";
      break;
    case EIO:
    case EPIPE:
      detalhe = fase == Fase::Escrevendo
                    ? "o dispositivo foi desconectado ou o outro lado fechou a linha"
                    : "o dispositivo não responde";
      break;
    case EACCES:
    case EPERM:
      numero = erro::kPortaInexistente;
      detalhe = "sem permissão de acesso";
      break;
    case EBUSY:
    case EWOULDBLOCK:
      numero = erro::kPortaJaAberta;
      detalhe = "em uso por outro programa";
      break;
    case ENOTTY:
      numero = erro::kEstadoInvalido;
      detalhe = "o dispositivo não é uma porta serial";
      break;
    case EINVAL:
      detalhe = "configuração recusada pelo dispositivo";
      break;
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
      detalhe = rede::Motivo(e);
      break;
    default:
      detalhe = "erro do sistema " + std::to_string(e);
      break;
  }
  return FalhaCom(numero, dispositivo, detalhe);
}

Falha FalhaSimples(int numero) {
  return Falha(numero, erro::Mensagem(numero));
}

// A mapped value that names no device we could reach, quoted as it is stored.
Falha ValorInvalido(const std::string& valor, const std::string& motivo) {
  return Falha(erro::kPortaInvalida, erro::Mensagem(erro::kPortaInvalida) + " (\"" +
                                         utf8::SemControles(valor) + "\": " + motivo + ")");
}

std::string TextoLinha(const rfc2217::Aplicado& a) {
  static const char kParidades[] = "?noems";
  const int p = a.paridade.value_or(0);
  const int s = a.paradas.value_or(0);
  return std::to_string(a.velocidade.value_or(0)) + "," + kParidades[p >= 1 && p <= 5 ? p : 0] +
         "," + std::to_string(a.dados.value_or(0)) + "," +
         (s == 2   ? "2"
          : s == 3 ? "1.5"
                   : "1");
}

}  // namespace

double LinhaSerial::BytesPorSegundo() const {
  const double bits = 1.0 + dados + (paridade == 'n' ? 0 : 1) + paradasVezes2 / 2.0;
  return velocidade / bits;
}

LinhaSerial LeSettings(const std::string& texto) {
  std::vector<std::string_view> campos;
  std::string_view resto = texto;
  for (;;) {
    const auto virgula = resto.find(',');
    campos.push_back(SemEspacosNemTabs(resto.substr(0, virgula)));
    if (virgula == std::string_view::npos) break;
    resto.remove_prefix(virgula + 1);
  }
  if (campos.size() != 4) Recusa(texto, "esperado velocidade,paridade,dados,parada");

  LinhaSerial l;
  const auto vel = Inteiro(campos[0]);
  bool conhecida = false;
  for (const auto& [bps, codigo] : kVelocidades) conhecida = conhecida || (vel && *vel == bps);
  if (!conhecida) Recusa(texto, "velocidade não suportada");
  l.velocidade = *vel;

  const std::string_view letras = "neomsNEOMS";
  if (campos[1].size() != 1 || letras.find(campos[1][0]) == std::string_view::npos)
    Recusa(texto, "paridade deve ser n, e, o, m ou s");
  l.paridade = static_cast<char>(letras[letras.find(campos[1][0]) % 5]);

  const auto dados = Inteiro(campos[2]);
  if (!dados || *dados < 5 || *dados > 8) Recusa(texto, "bits de dados de 5 a 8");
  l.dados = *dados;

  if (campos[3] == "1") {
    l.paradasVezes2 = 2;
  } else if (campos[3] == "1.5") {
    l.paradasVezes2 = 3;
  } else if (campos[3] == "2") {
    l.paradasVezes2 = 4;
  } else {
    Recusa(texto, "bits de parada 1, 1.5 ou 2");
  }
  // The UART makes 1.5 stop bits only with 5 data bits, and 2 only with 6 or more.
  if (l.paradasVezes2 == 3 && l.dados != 5) Recusa(texto, "1.5 bits de parada só com 5 bits");
  if (l.paradasVezes2 == 4 && l.dados == 5) Recusa(texto, "2 bits de parada não com 5 bits");
  return l;
}

void MontaTermios(const LinhaSerial& linha, termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK | IMAXBEL);
  // A line feed goes out as 0A alone and every byte as it is.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONOCR | ONLRET | OFILL);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // No printer of ours raises carrier: modem lines are ignored so nothing waits on them.
  t.c_cflag |= CREAD | CLOCAL;
  switch (linha.dados) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  switch (linha.paridade) {
    case 'e':
      t.c_cflag |= PARENB;
      break;
    case 'o':
      t.c_cflag |= PARENB | PARODD;
      break;
    case 'm':
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 's':
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // With 5 data bits the UART reads this bit as 1.5 stop bits.
  if (linha.paradasVezes2 > 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  speed_t codigo = B9600;
  for (const auto& [bps, c] : kVelocidades) {
    if (bps == linha.velocidade) codigo = c;
  }
  cfsetispeed(&t, codigo);
  cfsetospeed(&t, codigo);
}

SerialPosix::SerialPosix(Armazem& armazem, std::optional<std::chrono::milliseconds> semProgresso)
    : armazem_(armazem), semProgresso_(semProgresso) {}

SerialPosix::~SerialPosix() {
  if (fd_ < 0) return;
  try {
    Fecha();
  } catch (const Falha&) {
    // Nobody is left to tell; the port is closed and released all the same.
  }
}

void SerialPosix::Settings(const std::string& texto) {
  const LinhaSerial nova = LeSettings(texto);
  if (fd_ >= 0 && meio_ == Meio::Rfc2217) {
    linha_ = nova;
    Negocia();
    return;
  }
  if (fd_ >= 0 && meio_ == Meio::Terminal) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) throw FalhaDoSistema(errno, Fase::Configurando, dispositivo_);
    MontaTermios(nova, t);
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
      throw FalhaDoSistema(errno, Fase::Configurando, dispositivo_);
  }
  linha_ = nova;
}

void SerialPosix::CommPort(std::int16_t numero) {
  if (fd_ >= 0) throw FalhaSimples(erro::kPortaJaAberta);
  if (numero < 1 || numero > 16) throw FalhaSimples(erro::kPortaInvalida);
  porta_ = numero;
}

void SerialPosix::PortOpen(bool abrir) {
  if (abrir) {
    if (fd_ >= 0) throw FalhaSimples(erro::kPortaJaAberta);
    Abre();
  } else if (fd_ >= 0) {
    Fecha();
  }
}

void SerialPosix::Abre() {
  if (porta_ < 1) throw FalhaSimples(erro::kPortaInvalida);
  const std::string n = std::to_string(porta_);
  const std::string dispositivo =
      armazem_.Le("Portas", "COM" + n, "/dev/ttyS" + std::to_string(porta_ - 1));
  if (dispositivo.empty())
    throw Falha(erro::kPortaInvalida,
                erro::Mensagem(erro::kPortaInvalida) + " (Portas/COM" + n + " está vazia)");
  if (rede::EDeRede(dispositivo)) {
    AbreRede(dispositivo);
    return;
  }

  const int fd = ::open(dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw FalhaDoSistema(errno, Fase::Abrindo, dispositivo);
  auto desiste = [&](int e, Fase fase) {
    ::close(fd);
    return FalhaDoSistema(e, fase, dispositivo);
  };
  // The lock is what keeps a second program of ours off the port even as root, where the
  // kernel's exclusive mode does not reach; it is tied to the device itself, so every name of
  // the same device meets the same lock, and it dies with the process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw desiste(errno, Fase::Abrindo);
  termios t{};
  if (tcgetattr(fd, &t) != 0) throw desiste(errno, Fase::Configurando);
  const termios antes = t;
  ::ioctl(fd, TIOCEXCL);
  MontaTermios(linha_, t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    const int e = errno;
    ::ioctl(fd, TIOCNXCL);
    throw desiste(e, Fase::Configurando);
  }
  // What the printer sent before we came is of no use to anyone.
  tcflush(fd, TCIFLUSH);
  fd_ = fd;
  meio_ = Meio::Terminal;
  antes_ = antes;
  dispositivo_ = dispositivo;
  Esvazia();
}

void SerialPosix::AbreRede(const std::string& valor) {
  std::string motivo;
  const rede::Endereco endereco = rede::LeEndereco(valor, motivo);
  if (!motivo.empty()) throw ValorInvalido(valor, motivo);
  const rede::Conexao c = rede::Conecta(endereco);
  if (c.enderecoRuim) throw ValorInvalido(valor, c.motivo);
  if (c.fd < 0) throw FalhaCom(erro::kPortaInexistente, valor, c.motivo);
  fd_ = c.fd;
  conectada_ = Clock::now();
  dispositivo_ = valor;
  Esvazia();
  meio_ = endereco.esquema == rede::Esquema::Rfc2217 ? Meio::Rfc2217 : Meio::Socket;
  if (meio_ != Meio::Rfc2217) return;
  try {
    sessao_ = std::make_unique<rfc2217::Sessao>();
    controle_ = sessao_->Abertura();
    Negocia();
  } catch (const Falha&) {
    rede::Fecha(fd_, true);
    fd_ = -1;
    Esvazia();
    throw;
  }
}

void SerialPosix::Negocia() {
  const auto ate = Clock::now() + rede::kPrazoConexao;
  const auto espera = [&](const auto& pronto) {
    for (;;) {
      Empurra();
      if (pronto()) return true;
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
      if (resta.count() <= 0) return false;
      pollfd p{fd_, Eventos(), 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(resta.count(), 100)));
      Verifica(p.revents);
    }
  };
  if (!espera([&] { return sessao_->Aceitou() || sessao_->Recusou(); }) || sessao_->Recusou())
    throw FalhaCom(erro::kEstadoInvalido, dispositivo_,
                   "o servidor não aceita a configuração da linha pela rede (RFC 2217)");
  sessao_->EsqueceRespostas();
  controle_ += rfc2217::Configuracao(linha_);
  const rfc2217::Aplicado& a = sessao_->aplicado();
  if (!espera([&] { return a.velocidade && a.dados && a.paridade && a.paradas; }))
    throw FalhaCom(erro::kEstadoInvalido, dispositivo_,
                   "o servidor não confirmou a configuração da linha");
  // The server answers with what it applied; a line other than the one asked would print
  // garbage, so it is refused.
  const rfc2217::Aplicado pedido = rfc2217::Esperado(linha_);
  if (a.velocidade != pedido.velocidade || a.dados != pedido.dados ||
      a.paridade != pedido.paridade || a.paradas != pedido.paradas)
    throw FalhaCom(erro::kEstadoInvalido, dispositivo_,
                   "o servidor aplicou " + TextoLinha(a) + " em vez de " + TextoLinha(pedido));
}

void SerialPosix::Esvazia() {
  fila_.clear();
  enviados_ = 0;
  controle_.clear();
  iacAberto_ = false;
  erro_ = 0;
  erroContado_ = false;
  if (fd_ < 0) {
    sessao_.reset();
    meio_ = Meio::Terminal;
  }
}

void SerialPosix::Fecha() {
  // Send what is still queued; give up only when nothing has left for a while.
  const auto limite =
      semProgresso_.value_or(EsperaSemProgresso(linha_.BytesPorSegundo(), LimiteEspera{}));
  std::optional<Falha> falha;
  if (erro_ == 0) {
    try {
      Empurra();
      std::size_t anterior = Pendentes() + static_cast<std::size_t>(FilaDoKernel());
      auto desde = Clock::now();
      while (anterior > 0) {
        pollfd p{fd_, Eventos(), 0};
        const int resto = static_cast<int>(std::min<std::size_t>(anterior, INT_MAX));
        ::poll(&p, 1, static_cast<int>(Descanso(resto, linha_.BytesPorSegundo()).count()));
        Verifica(p.revents);
        Empurra();
        const std::size_t agora = Pendentes() + static_cast<std::size_t>(FilaDoKernel());
        if (agora < anterior) desde = Clock::now();
        anterior = agora;
        if (anterior > 0 && Clock::now() - desde > limite) {
          falha = Falha(erro::kTempoEsgotado,
                        erro::Mensagem(erro::kTempoEsgotado) + " (" + dispositivo_ + ")");
          break;
        }
      }
    } catch (const Falha& f) {
      falha = f;
    }
  }
  // Whatever could not go is dropped here, so that closing never waits on a dead line.
  const bool descarta = falha || erro_ != 0;
  if (meio_ == Meio::Terminal) {
    if (descarta) tcflush(fd_, TCOFLUSH);
    // The device goes back to the line it had, so whatever else uses it finds it unchanged.
    tcsetattr(fd_, TCSANOW, &antes_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // releases the lock too
  } else {
    // Over RFC 2217 the server's answers showed its device open; over raw TCP only time does.
    if (!descarta && meio_ == Meio::Socket) rede::AguardaConexaoMinima(conectada_);
    rede::Fecha(fd_, descarta);
  }
  fd_ = -1;
  Esvazia();
  if (falha) throw *falha;
}

void SerialPosix::Falhou(int e) {
  erro_ = e;
  fila_.clear();
  enviados_ = 0;
  controle_.clear();
  erroContado_ = true;
  throw FalhaDoSistema(e, Fase::Escrevendo, dispositivo_);
}

void SerialPosix::Empurra() {
  if (meio_ != Meio::Terminal) Escuta();
  for (;;) {
    // Telnet's own commands go between data bytes, never inside an escaped 0xFF.
    if (!controle_.empty() && !iacAberto_) {
      const long n = Escreve(controle_.data(), controle_.size());
      if (n <= 0) break;
      controle_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    const std::size_t dados = fila_.size() - enviados_;
    // While the server holds the data back, only the half of an escape that is out may go.
    if (dados == 0 || (Suspenso() && !iacAberto_)) break;
    const bool soFecha = iacAberto_ && (!controle_.empty() || Suspenso());
    const long n = Escreve(fila_.data() + enviados_, soFecha ? 1 : dados);
    if (n <= 0) break;
    if (meio_ == Meio::Rfc2217) {
      for (long i = 0; i < n; ++i) {
        const bool iac = static_cast<unsigned char>(fila_[enviados_ + i]) == rfc2217::kIac;
        iacAberto_ = iac && !iacAberto_;
      }
    }
    enviados_ += static_cast<std::size_t>(n);
  }
  if (enviados_ == fila_.size()) {
    fila_.clear();
    enviados_ = 0;
  } else if (enviados_ >= 64 * 1024) {
    fila_.erase(0, enviados_);
    enviados_ = 0;
  }
}

long SerialPosix::Escreve(const char* dados, std::size_t n) {
  if (meio_ != Meio::Terminal) {
    const long k = rede::Envia(fd_, dados, n);
    if (k < 0) Falhou(errno);
    return k;
  }
  for (;;) {
    const ssize_t k = ::write(fd_, dados, n);
    if (k > 0) return static_cast<long>(k);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) return 0;
    Falhou(k < 0 ? errno : EIO);
  }
}

void SerialPosix::Escuta() {
  recebido_.clear();
  const bool aberta = rede::Recebe(fd_, recebido_);
  const int e = errno;
  if (sessao_ && !recebido_.empty()) sessao_->Recebe(recebido_, controle_);
  if (aberta) return;
  if (e != 0) Falhou(e);
  // The other side closed: harmless once everything has left, a loss otherwise.
  if (Pendentes() > 0 || FilaDoKernel() > 0) Falhou(EPIPE);
}

void SerialPosix::Verifica(short eventos) {
  if (!(eventos & (POLLHUP | POLLERR | POLLNVAL))) return;
  if (meio_ != Meio::Terminal) {
    // A reset shows as the socket's error; an orderly close is for Escuta to judge.
    const int e = rede::ErroPendente(fd_);
    if (e != 0) Falhou(e);
    return;
  }
  if (Pendentes() == 0) Falhou(EIO);
}

short SerialPosix::Eventos() const {
  const bool escreve =
      !controle_.empty() || (fila_.size() > enviados_ && (!Suspenso() || iacAberto_));
  short e = escreve ? POLLOUT : 0;
  // A network device may answer at any time: its answers wake the wait too.
  if (meio_ != Meio::Terminal) e |= POLLIN;
  return e;
}

int SerialPosix::FilaDoKernel() const {
  if (meio_ != Meio::Terminal) return rede::NaoConfirmados(fd_);
  int n = 0;
  if (::ioctl(fd_, TIOCOUTQ, &n) != 0 || n < 0) return 0;
  return n;
}

void SerialPosix::Output(const std::string& texto) {
  if (fd_ < 0) throw FalhaSimples(erro::kPortaFechada);
  if (erro_ != 0) throw FalhaDoSistema(erro_, Fase::Escrevendo, dispositivo_);
  const std::string bytes = utf8::ParaCp1252(texto);
  fila_ += meio_ == Meio::Rfc2217 ? rfc2217::Escapa(bytes) : bytes;
  Empurra();
}

int SerialPosix::OutBufferCount() {
  if (fd_ < 0) throw FalhaSimples(erro::kPortaFechada);
  if (erro_ != 0) throw FalhaDoSistema(erro_, Fase::Escrevendo, dispositivo_);
  Empurra();
  const std::size_t total = Pendentes() + static_cast<std::size_t>(FilaDoKernel());
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void SerialPosix::AguardaSaida(std::chrono::milliseconds ate) {
  if (fd_ < 0 || erro_ != 0) return;
  // With our own queue empty only the kernel's is left, and it gives no wake-up when it
  // drains: then the poll just sleeps the span, waking early only for a hang-up (or, on the
  // network, for what the other side sends).
  pollfd p{fd_, Eventos(), 0};
  long long espera = std::max<long long>(0, ate.count());
  const double bps = linha_.BytesPorSegundo();
  if (Pendentes() == 0 && bps > 0) {
    // Wake when the kernel's queue should have gone out, so the line idles as little as
    // possible before the sender's next piece.
    const auto ms = static_cast<long long>(1000.0 * FilaDoKernel() / bps) + 1;
    espera = std::min(espera, ms);
  }
  if (::poll(&p, 1, static_cast<int>(espera)) <= 0) return;
  Verifica(p.revents);
  Empurra();
}

std::unique_ptr<PortaSerial> NovaPortaSerial(Armazem& armazem) {
  return std::make_unique<SerialPosix>(armazem);
}

}  // namespace quorvelt
