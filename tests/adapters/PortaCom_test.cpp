#include "adapters/ports/PortaCom.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "devices/EnviaSerial.h"
#include "devices/TestePortas.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "tests/fakes/Fakes.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

using namespace std::chrono_literals;

using Pty = LeitorPty;

int NumeroDa(const std::function<void()>& f) {
  try {
    f();
  } catch (const Falha& e) {
    return e.numero();
  }
  return 0;
}

// The character each Windows-1252 byte stands for, as UTF-8.
std::string Cp1252(unsigned b) {
  static const char16_t alto[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  const char32_t cp = (b >= 0x80 && b < 0xA0) ? alto[b - 0x80] : b;
  std::string r;
  if (cp < 0x80) {
    r += static_cast<char>(cp);
  } else if (cp < 0x800) {
    r += static_cast<char>(0xC0 | (cp >> 6));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    r += static_cast<char>(0xE0 | (cp >> 12));
    r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return r;
}

// A port whose every call lands in a log, in front of the real adapter.
class Gravador : public PortaSerial {
 public:
  Gravador(PortaSerial& p, std::vector<std::string>& log) : p_(p), log_(log) {}
  void Settings(const std::string& t) override { p_.Settings(t); }
  void CommPort(std::int16_t n) override { p_.CommPort(n); }
  void PortOpen(bool a) override { p_.PortOpen(a); }
  bool PortOpen() const override { return p_.PortOpen(); }
  void Output(const std::string& t) override {
    log_.push_back("Output " + std::to_string(t.size()));
    p_.Output(t);
  }
  int OutBufferSize() override {
    log_.push_back("OutBufferSize");
    return p_.OutBufferSize();
  }
  int OutBufferCount() override {
    const int n = p_.OutBufferCount();
    log_.push_back("OutBufferCount " + std::to_string(n));
    return n;
  }
  void AguardaSaida(std::chrono::milliseconds m) override { p_.AguardaSaida(m); }
  double BytesPorSegundo() const override { return p_.BytesPorSegundo(); }

 private:
  PortaSerial& p_;
  std::vector<std::string>& log_;
};

class SerialPty : public ::testing::Test {
 protected:
  Pty pty{OpcoesLeitorPty().Pausada()};
  fakes::FakeArmazem armazem;
  fakes::FakeOperador operador;
  fakes::FakeEventos eventos;

  void SetUp() override { armazem.valores[{"Portas", "COM1"}] = pty.Caminho(); }
  void Abre(PortaCom& s, const std::string& settings = "9600,n,8,1") {
    s.Settings(settings);
    s.CommPort(1);
    s.PortOpen(true);
  }
};

TEST_F(SerialPty, TodosOsBytesSaemComoSaoEmWindows1252) {
  std::string texto;
  std::string bytes;
  for (unsigned b = 0; b < 256; ++b) {
    texto += Cp1252(b);
    bytes += static_cast<char>(b);
  }
  texto += "linha\nfim\r\n";
  bytes += "linha\nfim\r\n";
  PortaCom s(armazem);
  Abre(s);
  s.Output(texto);
  EXPECT_EQ(pty.Le(bytes.size()), bytes);
  EXPECT_EQ(pty.Le(1, 200ms), "");  // nothing added: no CR before a LF
  s.PortOpen(false);
}

TEST_F(SerialPty, VelocidadeEParadaChegamAoDispositivoEmModoCru) {
  struct Caso {
    const char* settings;
    speed_t velocidade;
    bool duasParadas;
  };
  for (const auto& c : std::vector<Caso>{{"115200,n,8,1", B115200, false},
                                         {"1200,N,8,2", B1200, true},
                                         {"110,e,7,2", B110, true},
                                         {"38400,o,8,1", B38400, false}}) {
    SCOPED_TRACE(c.settings);
    PortaCom s(armazem);
    Abre(s, c.settings);
    const termios t = pty.Linha();
    EXPECT_EQ(cfgetospeed(&t), c.velocidade);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.duasParadas);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    s.PortOpen(false);
  }
}

TEST_F(SerialPty, SettingsRecusadoNaoMudaNadaEValidoAplicaComAPortaAberta) {
  PortaCom s(armazem);
  Abre(s, "2400,n,8,1");
  EXPECT_EQ(NumeroDa([&] { s.Settings("2400,x,8,2"); }), erro::kValorInvalido);
  termios t = pty.Linha();
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_DOUBLE_EQ(s.BytesPorSegundo(), 240.0);
  s.Settings("4800,n,8,2");
  t = pty.Linha();
  EXPECT_EQ(cfgetospeed(&t), B4800);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  s.PortOpen(false);

  // Refused while closed: the next opening uses the last good text.
  EXPECT_EQ(NumeroDa([&] { s.Settings("300,n,9,1"); }), erro::kValorInvalido);
  s.PortOpen(true);
  t = pty.Linha();
  EXPECT_EQ(cfgetospeed(&t), B4800);
  s.PortOpen(false);
}

// n and n + 1 characters: one piece, or a piece of n and one of 1, each waited for; the empty
// text only reads the buffer's size.
TEST_F(SerialPty, EnviaSerialEmPecasComEsperaDepoisDeCada) {
  struct Caso {
    std::size_t tamanho;
    std::vector<std::string> log;
  };
  // A terminal's piece is the system's whole transmit buffer, a page.
  std::size_t n = 0;
  {
    PortaCom s(armazem);
    Abre(s);
    n = static_cast<std::size_t>(s.OutBufferSize());
  }
  ASSERT_EQ(n, 4096u);
  const std::string pecaN = "Output " + std::to_string(n);
  const std::vector<Caso> casos{
      {0, {"OutBufferSize"}},
      {n, {"OutBufferSize", pecaN, "DoEvents", "OutBufferCount 0"}},
      {n + 1,
       {"OutBufferSize", pecaN, "DoEvents", "OutBufferCount 0", "Output 1", "DoEvents",
        "OutBufferCount 0"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tamanho);
    PortaCom s(armazem);
    Abre(s);
    std::vector<std::string> log;
    Gravador g(s, log);
    eventos.aoRodar = [&] { log.push_back("DoEvents"); };
    std::string texto;
    for (std::size_t i = 0; i < c.tamanho; ++i) texto += static_cast<char>('A' + i % 26);
    EXPECT_TRUE(EnviaSerial(g, texto, operador, eventos));
    EXPECT_EQ(log, c.log);
    s.PortOpen(false);
    EXPECT_EQ(pty.Le(texto.size(), 2s), texto);
  }
  EXPECT_TRUE(operador.textos.empty());
}

TEST_F(SerialPty, SegundaAberturaERecusadaAteOPrimeiroFechar) {
  // Another name of the same device meets the same lock.
  const auto link =
      std::filesystem::temp_directory_path() / ("quorvelt-serial-" + std::to_string(getpid()));
  std::filesystem::remove(link);
  std::filesystem::create_symlink(pty.Caminho(), link);
  armazem.valores[{"Portas", "COM2"}] = link.string();

  PortaCom primeiro(armazem);
  Abre(primeiro);
  EXPECT_EQ(NumeroDa([&] { primeiro.PortOpen(true); }), erro::kPortaJaAberta);
  EXPECT_EQ(NumeroDa([&] { primeiro.CommPort(2); }), erro::kPortaJaAberta);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    PortaCom segundo(armazem);
    segundo.CommPort(static_cast<std::int16_t>(n));
    EXPECT_EQ(NumeroDa([&] { segundo.PortOpen(true); }), erro::kPortaJaAberta);
    EXPECT_FALSE(segundo.PortOpen());
  }
  // The refused openers did not disturb the one that holds the port.
  primeiro.Output("ok");
  EXPECT_EQ(pty.Le(2), "ok");
  primeiro.PortOpen(false);

  PortaCom segundo(armazem);
  segundo.CommPort(2);
  EXPECT_NO_THROW(segundo.PortOpen(true));
  segundo.PortOpen(false);
  std::filesystem::remove(link);
}

TEST_F(SerialPty, PortasSemDispositivoSaoRecusadas) {
  const auto arquivo =
      std::filesystem::temp_directory_path() / ("quorvelt-naoserial-" + std::to_string(getpid()));
  {
    std::FILE* f = std::fopen(arquivo.c_str(), "w");
    if (f) std::fclose(f);
  }
  armazem.valores[{"Portas", "COM2"}] = "/dev/nao-existe/ttyQ9";
  armazem.valores[{"Portas", "COM3"}] = arquivo.string();
  armazem.valores[{"Portas", "COM4"}] = "";
  struct Caso {
    std::int16_t porta;
    int noCommPort;  // failure when the number is set (0: accepted)
    int naAbertura;  // failure when the port is opened
  };
  for (const auto& c : std::vector<Caso>{{0, erro::kPortaInvalida, erro::kPortaInvalida},
                                         {-1, erro::kPortaInvalida, erro::kPortaInvalida},
                                         {17, erro::kPortaInvalida, erro::kPortaInvalida},
                                         {2, 0, erro::kPortaInexistente},
                                         {3, 0, erro::kEstadoInvalido},
                                         {4, 0, erro::kPortaInvalida}}) {
    SCOPED_TRACE(c.porta);
    PortaCom s(armazem);  // a fresh port: the number was never set when refused
    EXPECT_EQ(NumeroDa([&] { s.CommPort(c.porta); }), c.noCommPort);
    EXPECT_EQ(NumeroDa([&] { s.PortOpen(true); }), c.naAbertura);
    EXPECT_FALSE(s.PortOpen());
    EXPECT_EQ(NumeroDa([&] { s.Output("x"); }), erro::kPortaFechada);
    EXPECT_EQ(NumeroDa([&] { s.OutBufferCount(); }), erro::kPortaFechada);
  }
  std::filesystem::remove(arquivo);
}

TEST_F(SerialPty, FecharEntregaTudoQueFoiEntregue) {
  std::string texto;
  for (int i = 0; i < 200 * 1024; ++i) texto += static_cast<char>('a' + i % 23);
  std::string lido;
  PortaCom s(armazem);
  Abre(s, "115200,n,8,1");
  std::thread leitor([&] { lido = pty.Le(texto.size()); });
  s.Output(texto);  // far more than the pty holds: the rest waits in the port's own queue
  s.PortOpen(false);
  leitor.join();
  EXPECT_EQ(lido.size(), texto.size());
  EXPECT_TRUE(lido == texto);
}

TEST_F(SerialPty, FecharSemNinguemLendoDesisteEAvisaELiberaAPorta) {
  PortaCom s(armazem, 300ms);
  Abre(s);
  s.Output(std::string(1 << 20, 'q'));
  EXPECT_EQ(NumeroDa([&] { s.PortOpen(false); }), erro::kTempoEsgotado);
  EXPECT_FALSE(s.PortOpen());
  PortaCom outro(armazem);
  outro.CommPort(1);
  EXPECT_NO_THROW(outro.PortOpen(true));
  outro.PortOpen(false);
}

// Whatever else uses the device (a console, another program) finds the line as it was before
// the port opened, whether closing sent everything or gave up on a printer that stopped.
TEST_F(SerialPty, FecharDevolveALinhaComoEstavaAntes) {
  termios antes = pty.Linha();
  cfsetospeed(&antes, B1200);
  cfsetispeed(&antes, B1200);
  antes.c_cflag = (antes.c_cflag & ~static_cast<tcflag_t>(CSIZE | CSTOPB)) | CS7 | PARENB;
  antes.c_lflag |= ICANON | ECHO | ISIG;
  antes.c_oflag |= OPOST | ONLCR;
  antes.c_iflag |= ICRNL | IXON;
  ASSERT_TRUE(pty.DefineLinha(antes));
  antes = pty.Linha();  // as the kernel keeps it
  struct Caso {
    const char* nome;
    std::size_t bytes;  // handed over before closing
    int aoFechar;       // failure of the closing (0: none)
  };
  for (const auto& c : std::vector<Caso>{
           {"entregue", 3, 0}, {"desistiu", std::size_t{1} << 20, erro::kTempoEsgotado}}) {
    SCOPED_TRACE(c.nome);
    PortaCom s(armazem, 300ms);
    Abre(s, "9600,n,8,2");
    const termios aberta = pty.Linha();
    ASSERT_EQ(cfgetospeed(&aberta), B9600);
    s.Output(std::string(c.bytes, 'r'));
    if (c.aoFechar == 0) {
      EXPECT_EQ(pty.Le(c.bytes), std::string(c.bytes, 'r'));
    }
    EXPECT_EQ(NumeroDa([&] { s.PortOpen(false); }), c.aoFechar);
    const termios depois = pty.Linha();
    EXPECT_EQ(cfgetospeed(&depois), B1200);
    EXPECT_EQ(cfgetispeed(&depois), B1200);
    EXPECT_EQ(depois.c_cflag, antes.c_cflag);
    EXPECT_EQ(depois.c_lflag, antes.c_lflag);
    EXPECT_EQ(depois.c_oflag, antes.c_oflag);
    EXPECT_EQ(depois.c_iflag, antes.c_iflag);
    EXPECT_EQ(std::memcmp(depois.c_cc, antes.c_cc, sizeof antes.c_cc), 0);
    // Drain what the first round left on the master side for the next.
    pty.Le(std::size_t{1} << 21, 50ms);
  }
}

// The printer's side goes away between two pieces: the next hand-over fails, the operator is
// told with the exclamation, and nothing hangs.
TEST_F(SerialPty, OutroLadoFechadoNoMeioDoEnvio) {
  PortaCom s(armazem);
  Abre(s);
  eventos.aoRodar = [&] { pty.Desliga(); };
  // More than one piece: the next one finds the line dead.
  const auto n = static_cast<std::size_t>(s.OutBufferSize());
  EXPECT_FALSE(EnviaSerial(s, std::string(2 * n, 'w'), operador, eventos));
  ASSERT_EQ(operador.textos.size(), 1u);
  EXPECT_EQ(operador.textos[0].rfind(erro::Mensagem(erro::kFalhaEscrita), 0), 0u)
      << operador.textos[0];
  EXPECT_EQ(operador.chamadas[0].rfind("Exclamacao ", 0), 0u);
  EXPECT_NO_THROW(s.PortOpen(false));  // already told; closing just closes
}

// The same with bytes still in the port's own queue: the wait itself finds the dead line.
TEST_F(SerialPty, OutroLadoFechadoComFilaPendente) {
  PortaCom s(armazem);
  Abre(s);
  s.Output(std::string(1 << 20, 'v'));
  pty.Desliga();
  EXPECT_EQ(NumeroDa([&] { s.AguardaSaida(5s); }), erro::kFalhaEscrita);
  EXPECT_EQ(NumeroDa([&] { s.OutBufferCount(); }), erro::kFalhaEscrita);
  EXPECT_EQ(NumeroDa([&] { s.Output("x"); }), erro::kFalhaEscrita);
  EXPECT_NO_THROW(s.PortOpen(false));
}

TEST_F(SerialPty, TesteDasPortasComDuasPresentesEDuasAusentes) {
  Pty terceira{OpcoesLeitorPty().Pausada()};
  armazem.valores[{"Portas", "COM2"}] = "/dev/nao-existe/ttyQ2";
  armazem.valores[{"Portas", "COM3"}] = terceira.Caminho();
  armazem.valores[{"Portas", "COM4"}] = "/dev/nao-existe/ttyQ4";
  PortaCom comm(armazem);
  EXPECT_EQ(TestaPortas(comm, "9600,n,8,1", operador, eventos), 2);
  const std::string falta = erro::Mensagem(erro::kPortaInexistente);
  EXPECT_EQ(
      operador.chamadas,
      (std::vector<std::string>{"Mensagem Tecle OK para testar a porta : 1",
                                "Mensagem Tecle OK para testar a porta : 2", "Mensagem " + falta,
                                "Mensagem Tecle OK para testar a porta : 3",
                                "Mensagem Tecle OK para testar a porta : 4", "Mensagem " + falta}));
  EXPECT_EQ(pty.Le(42), TextoTeste());
  EXPECT_EQ(terceira.Le(42), TextoTeste());
  EXPECT_EQ(pty.Le(1, 200ms), "");
  EXPECT_FALSE(comm.PortOpen());
}

struct CasoSettings {
  const char* texto;
  tcflag_t ligados;     // c_cflag bits that must be set
  tcflag_t desligados;  // c_cflag bits that must be clear
  speed_t velocidade;
  double bytesPorSegundo;
};

TEST(MontaTermios, ParidadeDadosEParada) {
  const tcflag_t todos = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  const std::vector<CasoSettings> casos{
      {"9600,n,8,1", CS8, PARENB | CSTOPB | CRTSCTS, B9600, 960.0},
      {"19200,E,7,1", CS7 | PARENB, PARODD | CMSPAR | CSTOPB, B19200, 1920.0},
      {"4800,o,7,2", CS7 | PARENB | PARODD | CSTOPB, CMSPAR, B4800, 4800.0 / 11},
      {"1200,M,8,1", CS8 | PARENB | PARODD | CMSPAR, CSTOPB, B1200, 1200.0 / 11},
      {"2400,s,6,2", CS6 | PARENB | CMSPAR | CSTOPB, PARODD, B2400, 2400.0 / 10},
      {"110,n,5,1.5", CS5 | CSTOPB, PARENB, B110, 110.0 / 7.5},
      {" 57600 , n , 8 , 1 ", CS8, PARENB | CSTOPB, B57600, 5760.0},
      {"115200,n,8,1", CS8, PARENB | CSTOPB, B115200, 11520.0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const LinhaSerial l = LeSettings(c.texto);
    EXPECT_DOUBLE_EQ(l.BytesPorSegundo(), c.bytesPorSegundo);
    termios t;
    std::memset(&t, 0xFF, sizeof t);  // every processing flag on: raw mode must clear them
    MontaTermios(l, t);
    EXPECT_EQ(t.c_cflag & (todos | c.ligados), c.ligados);
    EXPECT_EQ(t.c_cflag & c.desligados, 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(cfgetospeed(&t), c.velocidade);
    EXPECT_EQ(cfgetispeed(&t), c.velocidade);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

}  // namespace
}  // namespace quorvelt
