// A device file under a port. Qt SerialPort's way: one small helper per terminal setting.

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "adapters/ports/Transportes.h"
#include "platform/Desfazer.h"

namespace quorvelt {

namespace {

using motivos::Fase;

// The termios code of each speed the line settings accept.
constexpr std::array<std::pair<int, speed_t>, 11> kCodigos{{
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

[[noreturn]] void Recusou(int e, Fase fase) {
  throw Problema{Problema::Tipo::Sistema, e, fase, {}};
}

void Cru(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK | IMAXBEL);
  // A line feed goes out as 0A alone and every byte as it is.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONOCR | ONLRET | OFILL);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  // No printer of ours raises carrier: modem lines are ignored so nothing waits on them.
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

void Dados(termios& t, int dados) {
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
  t.c_cflag |= dados == 5 ? CS5 : dados == 6 ? CS6 : dados == 7 ? CS7 : CS8;
}

void Paridade(termios& t, char paridade) {
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  switch (paridade) {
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
}

// With 5 data bits the UART reads this bit as 1.5 stop bits.
void Paradas(termios& t, int paradasVezes2) {
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  if (paradasVezes2 > 2) t.c_cflag |= CSTOPB;
}

void Velocidade(termios& t, int bps) {
  speed_t codigo = B9600;
  for (const auto& [v, c] : kCodigos) {
    if (v == bps) codigo = c;
  }
  cfsetispeed(&t, codigo);
  cfsetospeed(&t, codigo);
}

// For a process killed while it holds the line: only async-signal-safe calls.
void RestauraLinha(int fd, const unsigned char* dados) {
  termios t;
  std::memcpy(&t, dados, sizeof t);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

void MontaTermios(const LinhaSerial& linha, termios& t) {
  Cru(t);
  Dados(t, linha.dados);
  Paridade(t, linha.paridade);
  Paradas(t, linha.paradasVezes2);
  Velocidade(t, linha.velocidade);
}

TransporteArquivo::TransporteArquivo(const std::string& caminho, UsoDaPorta uso) {
  // Non-blocking, so a FIFO with nobody reading fails at once instead of waiting forever and a
  // device that stops taking data is waited for only as long as the port allows.
  const int modo = uso == UsoDaPorta::Serial ? O_RDWR : O_WRONLY | O_APPEND;
  do {
    fd_ = ::open(caminho.c_str(), modo | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) Recusou(errno, Fase::Abrindo);
  if (uso != UsoDaPorta::Serial) return;
  try {
    // The lock is what keeps a second program of ours off the port even as root, where the
    // kernel's exclusive mode does not reach; it is tied to the device itself, so every name
    // of the same device meets the same lock, and it dies with the process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) Recusou(errno, Fase::Abrindo);
    if (tcgetattr(fd_, &antes_) != 0) Recusou(errno, Fase::Configurando);
  } catch (const Problema&) {
    ::close(fd_);
    throw;
  }
  // A program killed while it holds the line (the command line's SIGTERM) puts it back too.
  vaga_ = desfazer::Registra(RestauraLinha, fd_, &antes_, sizeof antes_);
  ::ioctl(fd_, TIOCEXCL);
  terminal_ = true;
}

TransporteArquivo::~TransporteArquivo() {
  if (fd_ >= 0) Fecha(true);
}

void TransporteArquivo::Configura(const LinhaSerial& linha) {
  if (!terminal_) return;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) Recusou(errno, Fase::Configurando);
  MontaTermios(linha, t);
  if (tcsetattr(fd_, TCSANOW, &t) != 0) Recusou(errno, Fase::Configurando);
  // What the printer sent before we came is of no use to anyone.
  if (std::exchange(primeira_, false)) tcflush(fd_, TCIFLUSH);
}

std::size_t TransporteArquivo::Escreve(std::string_view dados) {
  if (dados.empty()) return 0;
  for (;;) {
    const ssize_t k = ::write(fd_, dados.data(), dados.size());
    if (k > 0) return static_cast<std::size_t>(k);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) return 0;
    Recusou(k < 0 ? errno : EIO, Fase::Escrevendo);
  }
}

std::size_t TransporteArquivo::NoSistema() const {
  int n = 0;
  if (!terminal_ || ::ioctl(fd_, TIOCOUTQ, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

bool TransporteArquivo::Recebe(BufferRecepcao& recepcao) {
  if (!terminal_) return true;
  char buf[4096];
  for (std::size_t lidos = 0; lidos < kLeituraMaxima;) {
    const ssize_t k = ::read(fd_, buf, sizeof buf);
    if (k > 0) {
      recepcao.Junta(std::string_view(buf, static_cast<std::size_t>(k)));
      lidos += static_cast<std::size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    // Nothing more now; a terminal that hung up is for Verifica to tell.
    break;
  }
  return true;
}

void TransporteArquivo::DescartaEntrada() {
  if (terminal_) tcflush(fd_, TCIFLUSH);
}

// Only a parallel-port device answers LPGETSTATUS; a file, a FIFO or any other character
// device has no status lines.
std::optional<int> TransporteArquivo::LinhasDeEstado() {
  struct stat st {};
  if (terminal_ || ::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  int linhas = 0;
  if (::ioctl(fd_, LPGETSTATUS, &linhas) != 0) return std::nullopt;
  return linhas;
}

void TransporteArquivo::Drena(std::chrono::milliseconds limite) {
  if (!terminal_) return;
  // A UART that says when its shift register is empty is asked, a little at a time.
  const auto ate = std::chrono::steady_clock::now() + limite;
  unsigned int lsr = 0;
  while (::ioctl(fd_, TIOCSERGETLSR, &lsr) == 0) {
    if (lsr & TIOCSER_TEMT) return;
    if (std::chrono::steady_clock::now() >= ate) return;
    ::usleep(2000);
  }
  // A pseudo-terminal (a virtual port, a device server's local end) has no line to wait on:
  // the driver's wait returns at once, so it needs no thread of its own.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
      major(st.st_rdev) <= 143) {
    tcdrain(fd_);
    return;
  }
  // Elsewhere (a USB adapter) the driver's own wait does it; it may block on a line that
  // stopped, so it runs aside and is cut short by dropping what is left.
  struct Fim {
    std::mutex m;
    std::condition_variable cv;
    bool pronto = false;
  };
  const auto fim = std::make_shared<Fim>();
  const int fd = fd_;
  std::thread espera([fd, fim] {
    tcdrain(fd);
    std::lock_guard g(fim->m);
    fim->pronto = true;
    fim->cv.notify_all();
  });
  std::unique_lock g(fim->m);
  if (!fim->cv.wait_until(g, ate, [&] { return fim->pronto; })) {
    tcflush(fd, TCOFLUSH);
    // The flush ends a wait on the queue; one on the device's own FIFO ends when it empties.
    if (!fim->cv.wait_for(g, std::chrono::seconds(1), [&] { return fim->pronto; })) {
      g.unlock();
      espera.detach();
      return;
    }
  }
  g.unlock();
  espera.join();
}

void TransporteArquivo::Verifica(short eventos, bool pendente) {
  if ((eventos & (POLLHUP | POLLERR | POLLNVAL)) && !pendente) Recusou(EIO, Fase::Escrevendo);
}

int TransporteArquivo::Fecha(bool descartar) {
  const int fd = std::exchange(fd_, -1);
  if (fd < 0) return 0;
  if (terminal_) {
    if (descartar) tcflush(fd, TCOFLUSH);
    // The device goes back to the line it had, so whatever else uses it finds it unchanged.
    // The undo slot goes only after that: a signal in between puts the same line back again,
    // while one that came with the slot gone would leave the line as we set it.
    tcsetattr(fd, TCSANOW, &antes_);
    desfazer::Solta(std::exchange(vaga_, -1));
    ::ioctl(fd, TIOCNXCL);
  }
  // Closing releases the lock too.
  return ::close(fd) < 0 && errno != EINTR ? errno : 0;
}

}  // namespace quorvelt
