// The twin of the device languages from the command line: the pictures `modprint previa` and
// `modprint virtual` write are read by a bar code scanner and by their ink, as a technician
// would look at them.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/fakes/ImpressoraVirtual.h"
#include "tests/fakes/Processo.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::map<std::string, std::string> kSemTela{{"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"QT_QPA_PLATFORM", "offscreen"},
                                                  {"CUPS_SERVER", "/nao/existe.sock"}};

std::map<std::string, std::string> Com(std::map<std::string, std::string> env) {
  env.insert(kSemTela.begin(), kSemTela.end());
  return env;
}

// What the scanner reads in a picture, one code a line, without its symbology's name.
std::string Escaneia(const std::string& png) {
  const auto s = fakes::Roda({"/usr/bin/zbarimg", "-q", "--raw", png});
  std::string r = s.out;
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r;
}

// Whether a picture's dot is ink.
bool Tinta(const QImage& img, int x, int y) {
  return qGray(img.pixel(x, y)) < 128;
}

// The first inked column and row inside a window.
std::pair<int, int> CantoDaTinta(const QImage& img, int x0, int y0, int x1, int y1) {
  int x = -1, y = -1;
  for (int j = y0; j < y1 && j < img.height(); ++j) {
    for (int i = x0; i < x1 && i < img.width(); ++i) {
      if (!Tinta(img, i, j)) continue;
      if (y < 0) y = j;
      if (x < 0 || i < x) x = i;
    }
  }
  return {x, y};
}

std::vector<int> FaixasDeTinta(const QImage& img) {
  std::vector<int> topos;
  bool antes = false;
  for (int y = 0; y < img.height(); ++y) {
    bool agora = false;
    for (int x = 0; x < img.width() && !agora; ++x) agora = Tinta(img, x, y);
    if (agora && !antes) topos.push_back(y);
    antes = agora;
  }
  return topos;
}

// The check's rows: figures, two lines of words, payee, date, spaced by the stream's ESC 3.
void ConfereCheque(const std::string& png, const std::string& fluxo) {
  std::vector<int> espacos;
  for (auto i = fluxo.find("\x1b"
                           "3");
       i != std::string::npos; i = fluxo.find("\x1b"
                                              "3",
                                              i + 1))
    espacos.push_back(static_cast<unsigned char>(fluxo[i + 2]));
  ASSERT_EQ(espacos.size(), 2u);
  const QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull()) << png;
  const std::vector<int> faixas = FaixasDeTinta(img);
  ASSERT_EQ(faixas.size(), 5u) << png;
  EXPECT_NEAR(faixas[1] - faixas[0], 3 * espacos[0], 2);
  for (int k = 2; k < 5; ++k) EXPECT_NEAR(faixas[k] - faixas[k - 1], 2 * espacos[1], 2) << k;
}

class Previa : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trabalho_ = new fakes::DirTemp();
    const auto s = fakes::Modprint(
        {"demo", *trabalho_ / "demo"},
        Com({{"HOME", trabalho_->path()}, {"XDG_CONFIG_HOME", *trabalho_ / "config"}}));
    ASSERT_EQ(s.status, 0) << s.out << s.err;
  }
  static void TearDownTestSuite() {
    delete trabalho_;
    trabalho_ = nullptr;
  }
  static std::string Demo(const std::string& nome) { return *trabalho_ / ("demo/" + nome); }
  static std::string Saida(const std::string& nome) { return *trabalho_ / nome; }

  static fakes::DirTemp* trabalho_;
};
fakes::DirTemp* Previa::trabalho_ = nullptr;

TEST_F(Previa, CadaCartaoEscaneiaComOSeuCodigo) {
  struct Caso {
    const char* bruto;
    const char* codigo;
  };
  for (const Caso c :
       {Caso{"impressoras/Etiquetas/0001.prn", "000123"},
        Caso{"impressoras/Etiquetas/0002.prn", "000124"}, Caso{"LPT1.bin", "000125"}}) {
    SCOPED_TRACE(c.bruto);
    const std::string png = Saida(fs::path(c.bruto).stem().string() + "-" + c.codigo + ".png");
    const auto s = fakes::Modprint({"previa", Demo(c.bruto), png}, kSemTela);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(Escaneia(png), c.codigo);
    // The demo drew the same picture beside the raw file.
    EXPECT_EQ(Escaneia(Demo((fs::path(c.bruto).replace_extension(".png")).string())), c.codigo);
  }
  // And a card on the Laser page, drawn fine enough for the scanner to tell its bars apart.
  const std::string laser = Saida("laser");
  ASSERT_EQ(fakes::Roda({"/usr/bin/pdftoppm", "-png", "-r", "300", "-singlefile",
                         Demo("impressoras/Laser/0001.pdf"), laser})
                .status,
            0);
  EXPECT_EQ(Escaneia(laser + ".png"), "0001234567");
  EXPECT_EQ(Escaneia(Demo("impressoras/Laser/0001.png")), "0001234567") << "the demo's own";
}

// Where the pictures go, whatever stands there: the document itself, a link someone else
// planted, a FIFO, pictures of an older and longer document, a name with a control byte.
TEST_F(Previa, SaidaNuncaSobrescreveOQueNaoEDelaNemSegueLinksNemTrava) {
  const std::string tres = "N\r\nQ100,20\r\nA10,10,0,3,1,1,N,\"OK\"\r\nP1\r\nP1\r\nP1\r\n";
  const std::string um = "N\r\nQ100,20\r\nA10,10,0,3,1,1,N,\"OK\"\r\nP1\r\n";
  const fs::path pasta = Saida("saidas");
  fs::create_directories(pasta);

  // The document named as its own picture is left as it was.
  fakes::GravaArquivo(pasta / "d.png", um);
  auto s = fakes::Modprint({"previa", pasta / "d.png"}, kSemTela);
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("é o próprio documento"), std::string::npos) << s.err;
  EXPECT_EQ(fakes::LeArquivo(pasta / "d.png"), um);

  // A link planted at the picture's name: its target keeps its bytes, the name gets the
  // picture as a file of its own.
  fakes::GravaArquivo(pasta / "alvo", "segredo");
  fs::create_symlink(pasta / "alvo", pasta / "e.png");
  fakes::GravaArquivo(pasta / "e.prn", tres);
  s = fakes::Modprint({"previa", pasta / "e.prn"}, kSemTela);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(fakes::LeArquivo(pasta / "alvo"), "segredo");
  EXPECT_FALSE(fs::is_symlink(pasta / "e.png"));
  EXPECT_TRUE(fs::exists(pasta / "e-3.png"));
  // A shorter document under the same name leaves no pictures of the longer one.
  fakes::GravaArquivo(pasta / "e.prn", um);
  s = fakes::Modprint({"previa", pasta / "e.prn"}, kSemTela);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_TRUE(fs::exists(pasta / "e.png"));
  EXPECT_FALSE(fs::exists(pasta / "e-2.png"));
  EXPECT_FALSE(fs::exists(pasta / "e-3.png"));

  // A FIFO as SAIDA is refused at once, not opened (it would wait for a reader).
  ASSERT_EQ(mkfifo((pasta / "f.png").c_str(), 0600), 0);
  s = fakes::Modprint({"previa", pasta / "e.prn", pasta / "f.png"}, kSemTela);
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("não é um arquivo comum"), std::string::npos) << s.err;

  // A file name with ESC in it is shown escaped, never sent raw to the terminal.
  const fs::path esc = pasta / "a\x1b[31mb.prn";
  fakes::GravaArquivo(esc, um);
  s = fakes::Modprint({"previa", esc}, kSemTela);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out.find('\x1b'), std::string::npos) << s.out;
  EXPECT_EQ(s.err.find('\x1b'), std::string::npos) << s.err;
}

TEST_F(Previa, NomeDoCartaoPplbOndeOComandoOPoe) {
  struct Caso {
    const char* bruto;
    int y;
  };
  for (const Caso c :
       {Caso{"impressoras/Etiquetas/0001.prn", 203}, Caso{"impressoras/Etiquetas/0002.prn", 263}}) {
    SCOPED_TRACE(c.bruto);
    const std::string png = Saida("nome-" + std::to_string(c.y) + ".png");
    ASSERT_EQ(fakes::Modprint({"previa", Demo(c.bruto), png}, kSemTela).status, 0);
    const QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    // Left of the bars' column (x 304) and above them only the name is inked.
    const auto [x, y] = CantoDaTinta(img, 0, 0, 300, c.y + 40);
    EXPECT_NEAR(x, 122, 2);
    EXPECT_NEAR(y, c.y, 2);
  }
}

TEST_F(Previa, ChequeDaSerialEmLinhasEspacadasPeloEsc3) {
  const std::string fluxo = fakes::LeArquivo(Demo("COM1.bin"));
  const auto s = fakes::Modprint({"previa", Demo("COM1.bin"), Saida("com1.png")}, kSemTela);
  ASSERT_EQ(s.status, 0) << s.err;
  // The slips come first as text; the check after ESC @ on its own leaf.
  ASSERT_TRUE(fs::exists(Saida("com1-2.png"))) << s.out;
  ConfereCheque(Saida("com1-2.png"), fluxo.substr(fluxo.find("\x1b@")));
}

TEST_F(Previa, ComandoDesconhecidoNomeadoEDesenhoFeito) {
  const std::string bruto = Saida("desconhecido.prn");
  fakes::GravaArquivo(bruto, "N\r\nQ100,20\r\nWXYZ\r\nA10,10,0,3,1,1,N,\"OK\"\r\nP1\r\n");
  const auto s = fakes::Modprint({"previa", bruto}, kSemTela);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("byte 12: comando PPLB desconhecido: \"WXYZ\""), std::string::npos) << s.err;
  const QImage img(QString::fromStdString(Saida("desconhecido.png")));
  ASSERT_FALSE(img.isNull());
  EXPECT_NE(CantoDaTinta(img, 0, 0, img.width(), img.height()).first, -1);
}

TEST_F(Previa, UsoErrado) {
  struct Caso {
    std::vector<std::string> args;
    const char* motivo;
  };
  const Caso casos[] = {
      {{"previa"}, "falta ENTRADA"},
      {{"previa", "-"}, "entrada padrão"},
      {{"previa", "a", "b", "c"}, "argumentos demais"},
      {{"previa", "a", "--linguagem", "zpl"}, "linguagem desconhecida"},
      {{"virtual", "pasta"}, "falta PASTA"},
      {{"virtual", "pasta", "--tcp", "servidor.exemplo:9100"}, "endereço inválido"},
  };
  for (const auto& c : casos) {
    const auto s = fakes::Modprint(c.args, kSemTela);
    EXPECT_EQ(s.status, 2) << c.motivo;
    EXPECT_NE(s.err.find(c.motivo), std::string::npos) << s.err;
  }
}

// Asks DLE EOT n and gives the byte answered within half a second, or -1.
int PedeEstado(int porta, int n) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const unsigned char pedido[] = {0x10, 0x04, static_cast<unsigned char>(n)};
    if (write(fd, pedido, 3) == 3) {
      pollfd p{fd, POLLIN, 0};
      unsigned char b = 0;
      if (poll(&p, 1, 500) == 1 && read(fd, &b, 1) == 1) r = b;
    }
  }
  close(fd);
  return r;
}

bool Espera(const fs::path& p) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ImpressoraVirtual, RespondeAoEstadoConformeOArquivo) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "impressora";
  fakes::ImpressoraVirtual v(pasta);
  ASSERT_NE(v.Porta(), 0) << v.Saida();
  struct Caso {
    const char* estado;
    int n1, n2, n4;  // -1: no answer
  };
  const Caso casos[] = {
      {"pronta", 0x12, 0x12, 0x12},
      {"papel-acabando", 0x12, 0x12, 0x1E},
      {"sem-papel", 0x1A, 0x32, 0x7E},
      {"tampa-aberta", 0x1A, 0x16, 0x12},
      {"muda", -1, -1, -1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.estado);
    fakes::GravaArquivo(pasta / "estado", std::string(c.estado) + "\n");
    EXPECT_EQ(PedeEstado(v.Porta(), 1), c.n1);
    EXPECT_EQ(PedeEstado(v.Porta(), 2), c.n2);
    EXPECT_EQ(PedeEstado(v.Porta(), 4), c.n4);
  }
  // Without the file it is ready; a connection that only asked kept no document.
  fs::remove(pasta / "estado");
  EXPECT_EQ(PedeEstado(v.Porta(), 4), 0x12);
  EXPECT_EQ(v.Para(), 0);
  EXPECT_FALSE(fs::exists(pasta / "0001.bin"));
  EXPECT_NE(v.Saida().find("parada"), std::string::npos);
}

TEST(ImpressoraVirtual, RecebeCartaoPelaLpt1EChequePelaCom1DeOutroModprint) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "impressora";
  fakes::ImpressoraVirtual v(pasta);
  ASSERT_NE(v.Porta(), 0) << v.Saida();
  const std::string rede = "socket://127.0.0.1:" + std::to_string(v.Porta());
  const std::string config = dir / "quorvelt.ini";
  fakes::GravaArquivo(config, "[Portas]\nLPT1=" + rede + "\nCOM1=" + rede +
                                  "\n[ImpCart]\nTipo=2\n[Impressora]\nCheque=0\n"
                                  "Comm=9600,n,8,1\n[Salao]\nSerial=1\nFlaCaixinha=N\n");
  const auto env = Com({{"QUORVELT_CONFIG", config}, {"HOME", dir.path()}});

  const auto cartao = fakes::Modprint({"--nao", "carteirinha", "000777", "Zé Teste"}, env);
  ASSERT_EQ(cartao.status, 0) << cartao.err;
  ASSERT_TRUE(Espera(pasta / "0001.png")) << v.Saida();
  EXPECT_EQ(Escaneia(pasta / "0001.png"), "000777");

  const auto cheque =
      fakes::Modprint({"--nao", "cheque", "1234.56", "20240307", "000042", "X"}, env);
  ASSERT_EQ(cheque.status, 0) << cheque.err;
  ASSERT_TRUE(Espera(pasta / "0002.png")) << v.Saida();
  ConfereCheque(pasta / "0002.png", fakes::LeArquivo(pasta / "0002.bin"));
  EXPECT_EQ(v.Para(), 0);
}

}  // namespace
}  // namespace quorvelt
