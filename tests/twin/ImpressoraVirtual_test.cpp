// The virtual printer where strangers reach it: files planted in its folder, silent and crowding
// connections, senders past every budget, an `estado` that is no file, two printers on one
// folder, a printer killed mid-document, a listener beyond loopback, pages from a driver queue.
// The printer runs in this process (its stream lines read once it stopped), or as the command
// line where the process itself must be limited or killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/ImpressoraVirtual.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/ImpressoraVirtual.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// A card as the label printer gets it: a few lines of PPLB.
const std::string kCartao = "N\r\nA50,50,0,3,1,1,N,\"ZE TESTE\"\r\nP1\r\n";

// A printer of this process on 127.0.0.1, in a thread of its own until the object goes.
class Virtual {
 public:
  explicit Virtual(const fs::path& pasta, LimitesVirtual limites = {},
                   const std::string& endereco = "127.0.0.1:0",
                   std::optional<previa::Linguagem> linguagem = {})
      : impressora_(pasta, "v", relato_, erros_, limites) {
    if (linguagem) impressora_.LeComo(*linguagem);
    ok_ = impressora_.Escuta(*EnderecoTcp::Le(endereco), endereco);
    const std::string r = relato_.str();
    const auto dois = r.rfind(':');
    if (ok_ && dois != std::string::npos) porta_ = std::atoi(r.c_str() + dois + 1);
    fio_ = std::thread([this] { resultado_ = impressora_.Roda(); });
  }
  ~Virtual() { Para(); }
  int porta() const { return porta_; }
  bool ok() const { return ok_ && porta_ > 0; }
  // Stops it; what it said is read only then.
  void Para() {
    if (!fio_.joinable()) return;
    impressora_.Para();
    fio_.join();
  }
  std::string relato() const { return relato_.str(); }
  std::string erros() const { return erros_.str(); }
  bool resultado() const { return resultado_; }

 private:
  std::ostringstream relato_, erros_;
  ImpressoraVirtual impressora_;
  bool ok_ = false, resultado_ = false;
  int porta_ = 0;
  std::thread fio_;
};

int Conecta(int porta) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Manda(int fd, const std::string& bytes) {
  std::size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + feito, bytes.size() - feito, MSG_NOSIGNAL);
    if (n <= 0) return false;
    feito += static_cast<std::size_t>(n);
  }
  return true;
}

// One document on a connection of its own, closed after it.
bool Documento(int porta, const std::string& bytes) {
  const int fd = Conecta(porta);
  const bool ok = fd >= 0 && Manda(fd, bytes);
  if (fd >= 0) close(fd);
  return ok;
}

// Asks DLE EOT n and gives the byte answered within a second, or -1.
int PedeEstado(int porta, int n) {
  const int fd = Conecta(porta);
  int r = -1;
  const unsigned char pedido[] = {0x10, 0x04, static_cast<unsigned char>(n)};
  if (fd >= 0 && write(fd, pedido, 3) == 3) {
    pollfd p{fd, POLLIN, 0};
    unsigned char b = 0;
    if (poll(&p, 1, 1000) == 1 && read(fd, &b, 1) == 1) r = b;
  }
  if (fd >= 0) close(fd);
  return r;
}

bool Espera(const std::function<bool()>& pronto, std::chrono::seconds limite = 20s) {
  const auto ate = std::chrono::steady_clock::now() + limite;
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > ate) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The numbered documents of a folder, by name.
std::vector<std::string> Numerados(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta)) {
    const std::string n = e.path().filename().string();
    if (n.ends_with(".bin") && n[0] != '.' && !fs::is_symlink(e.symlink_status())) r.push_back(n);
  }
  std::sort(r.begin(), r.end());
  return r;
}

// Whether the connection was closed by the other side within the limit.
bool FechadaPeloOutroLado(int fd, std::chrono::seconds limite) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(limite).count())) != 1) return false;
  char b;
  return read(fd, &b, 1) == 0;
}

// The language of the device the printer stands in for decides how its documents are read;
// without one, each document's bytes say.
TEST(VirtualLinguagem, DoAparelhoOuDosBytes) {
  struct Caso {
    std::optional<previa::Linguagem> linguagem;
    const char* lido;
  } casos[] = {{std::nullopt, "0001.png: pplb"}, {previa::Linguagem::Texto, "0001.png: texto"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    fakes::DirTemp pasta;
    Virtual v(pasta.path(), {}, "127.0.0.1:0", c.linguagem);
    ASSERT_TRUE(v.ok()) << v.erros();
    ASSERT_TRUE(Documento(v.porta(), kCartao));
    ASSERT_TRUE(Espera([&] { return v.relato().find(".png:") != std::string::npos; }));
    v.Para();
    EXPECT_THAT(v.relato(), HasSubstr(c.lido));
  }
}

// Files and links planted in the folder before the documents: nothing is written through them,
// no file is replaced, and every document is kept under a number of its own; past 9999 the next
// is 10000.
TEST(VirtualPlantados, NadaEscritoPorLinksNemPorCimaDeArquivos) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<std::string, std::string>> links;     // name, target
    std::vector<std::pair<std::string, std::string>> arquivos;  // name, bytes
    std::vector<std::string> esperados;                         // the documents' names
  };
  const std::vector<Caso> casos{
      {"link no primeiro número", {{"0001.bin", "alvo"}}, {}, {"0002.bin", "0003.bin", "0004.bin"}},
      {"link no desenho", {{"0001.png", "alvo"}}, {}, {"0001.bin", "0002.bin", "0003.bin"}},
      {"depois de 9999",
       {{"0000.bin", "alvo"}},
       {{"9999.bin", "antigo"}},
       {"10000.bin", "10001.bin", "10002.bin", "9999.bin"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::DirTemp dir;
    const fs::path pasta = dir / "v";
    fs::create_directories(pasta);
    const std::string alvo = dir / "alvo";
    fakes::GravaArquivo(alvo, "intocado");
    for (const auto& [nome, destino] : c.links) fs::create_symlink(dir / destino, pasta / nome);
    for (const auto& [nome, bytes] : c.arquivos) fakes::GravaArquivo(pasta / nome, bytes);
    {
      Virtual v(pasta);
      ASSERT_TRUE(v.ok()) << v.erros();
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(Documento(v.porta(), kCartao));
      ASSERT_TRUE(Espera([&] {
        return std::count_if(fs::directory_iterator(pasta), fs::directory_iterator(),
                             [](const auto& e) { return e.path().extension() == ".png"; }) >= 3;
      })) << v.erros();
      v.Para();
      EXPECT_TRUE(v.resultado()) << v.erros();
    }
    EXPECT_EQ(fakes::LeArquivo(alvo), "intocado");
    EXPECT_EQ(Numerados(pasta), c.esperados);
    for (const auto& [nome, bytes] : c.arquivos) EXPECT_EQ(fakes::LeArquivo(pasta / nome), bytes);
    for (const auto& n : c.esperados) {
      if (c.arquivos.empty() || n != c.arquivos[0].first) {
        EXPECT_EQ(fakes::LeArquivo(pasta / n), kCartao) << n;
      }
    }
  }
}

// A connection that sends nothing for the idle time ends, and what it sent is a document; at
// the limit of connections, the one silent the longest gives way to a new sender.
TEST(VirtualConexoes, OciosaTerminaEAMaisAntigaDaLugarAUmaNova) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  Virtual v(pasta, {.conexoes = 4, .ocioso = 2s});
  ASSERT_TRUE(v.ok()) << v.erros();
  const int ociosa = Conecta(v.porta());
  ASSERT_TRUE(Manda(ociosa, "N\r\n"));
  EXPECT_TRUE(FechadaPeloOutroLado(ociosa, 10s));
  close(ociosa);

  std::vector<int> caladas;
  for (int i = 0; i < 4; ++i) {
    caladas.push_back(Conecta(v.porta()));
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(Documento(v.porta(), kCartao));
  EXPECT_TRUE(FechadaPeloOutroLado(caladas[0], 5s)) << "a mais antiga não deu lugar";
  for (int fd : caladas) close(fd);
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 2; }));
  v.Para();
  EXPECT_EQ(fakes::LeArquivo(pasta / "0001.bin"), "N\r\n");
  EXPECT_EQ(fakes::LeArquivo(pasta / "0002.bin"), kCartao);
  EXPECT_THAT(v.erros(), HasSubstr("4 conexões abertas, o limite"));
}

// Many senders one after the other, faster than the printer reads them, against a low limit:
// a connection just taken never gives way before its bytes were read, and none is lost.
TEST(VirtualConexoes, LimiteNuncaPerdeUmDocumentoQueChegou) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  Virtual v(pasta, {.conexoes = 4});
  ASSERT_TRUE(v.ok());
  constexpr int kDocumentos = 300;
  for (int i = 0; i < kDocumentos; ++i) ASSERT_TRUE(Documento(v.porta(), "A" + std::to_string(i)));
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == kDocumentos; }))
      << Numerados(pasta).size();
}

// Senders past one document's budget, past what the documents arriving together may take:
// each is cut with the reason, what fits is kept, and the printer goes on taking documents.
TEST(VirtualConexoes, DocumentosAlemDosLimitesCortadosComOMotivo) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  Virtual v(pasta, {.documento = 1u << 20, .emCurso = 2u << 20});
  ASSERT_TRUE(v.ok()) << v.erros();
  // Each sender's last bytes ask for the status: once answered, all it sent was read.
  const std::string estado("\x10\x04\x01", 3);
  const auto Envia = [&](std::size_t tamanho) {
    const int fd = Conecta(v.porta());
    EXPECT_TRUE(Manda(fd, std::string(tamanho, 'x') + estado));
    return fd;
  };
  const auto Respondida = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    unsigned char b = 0;
    return poll(&p, 1, 10000) == 1 && read(fd, &b, 1) == 1 && b == 0x12;
  };
  // One sender past one document's budget.
  int fd = Envia(1536u << 10);
  EXPECT_TRUE(Respondida(fd));
  close(fd);
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 1; }));
  EXPECT_EQ(fs::file_size(pasta / "0001.bin"), 1u << 20);
  // Three at once, each within its own budget, together past what may arrive at once.
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) fds.push_back(Envia(900u << 10));
  for (int f : fds) EXPECT_TRUE(Respondida(f));
  for (int f : fds) close(f);
  ASSERT_TRUE(Espera([&] {
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().filename().string().starts_with(".recebendo.")) return false;
    return true;
  }));
  const std::size_t antes = Numerados(pasta).size();
  ASSERT_TRUE(Documento(v.porta(), kCartao));
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == antes + 1; }));
  v.Para();
  const auto nomes = Numerados(pasta);
  std::uintmax_t juntos = 0;
  for (std::size_t i = 1; i + 1 < nomes.size(); ++i) juntos += fs::file_size(pasta / nomes[i]);
  EXPECT_EQ(juntos, 2u << 20) << "o que cabia nos limites não foi guardado inteiro";
  EXPECT_EQ(fakes::LeArquivo(pasta / nomes.back()), kCartao) << "o cartão depois deles";
  EXPECT_THAT(v.erros(), HasSubstr("passa de 1 MB: o resto não é guardado"));
  EXPECT_THAT(v.erros(), HasSubstr("que os documentos ainda chegando podem ocupar juntos"));
}

// `estado` that is no plain file, or a huge one: the answer comes at once from what can be
// read of it, said once and briefly.
TEST(VirtualEstado, FifoDispositivoOuArquivoEnormeNaoPrendemAImpressora) {
  struct Caso {
    const char* nome;
    std::function<void(const fs::path&)> prepara;
    int resposta;
    const char* aviso;
  };
  const std::vector<Caso> casos{
      {"FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, 0x12, "não é um arquivo comum"},
      {"link para /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 0x12,
       "é um link simbólico, que não é seguido"},
      {"uma linha de 8 MB",
       [](const fs::path& p) { fakes::GravaArquivo(p, std::string(8u << 20, 'z')); }, 0x12,
       "estado desconhecido"},
      {"sem-papel", [](const fs::path& p) { fakes::GravaArquivo(p, "sem-papel\n"); }, 0x7E, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::DirTemp dir;
    const fs::path pasta = dir / "v";
    fs::create_directories(pasta);
    c.prepara(pasta / "estado");
    Virtual v(pasta);
    ASSERT_TRUE(v.ok()) << v.erros();
    EXPECT_EQ(PedeEstado(v.porta(), 4), c.resposta);
    EXPECT_EQ(PedeEstado(v.porta(), 4), c.resposta);
    v.Para();
    EXPECT_THAT(v.erros(), HasSubstr(c.aviso));
    EXPECT_LT(v.erros().size(), 400u) << "o estado ecoado inteiro";
  }
}

// A status request split between two pieces of a document is answered, and the document is kept
// whole with it.
TEST(VirtualEstado, PedidoPartidoEntreDoisPedacosERespondido) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  Virtual v(pasta);
  ASSERT_TRUE(v.ok());
  const int fd = Conecta(v.porta());
  const int nao = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nao, sizeof nao);
  ASSERT_TRUE(Manda(fd, "N\r\n\x10"));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(Manda(fd, std::string("\x04\x01P1\r\n", 6)));
  pollfd p{fd, POLLIN, 0};
  unsigned char b = 0;
  EXPECT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(fd, &b, 1), 1);
  EXPECT_EQ(b, 0x12);
  close(fd);
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 1; }));
  v.Para();
  EXPECT_EQ(fakes::LeArquivo(pasta / "0001.bin"), std::string("N\r\n\x10\x04\x01P1\r\n", 10));
}

// Two printers on one folder: every document of both is kept, each under a number of its own.
TEST(VirtualPasta, DuasImpressorasNaMesmaPastaGuardamTudo) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  Virtual a(pasta), b(pasta);
  ASSERT_TRUE(a.ok() && b.ok());
  constexpr int kPorImpressora = 40;
  std::thread ta([&] {
    for (int i = 0; i < kPorImpressora; ++i) Documento(a.porta(), "A" + std::to_string(i) + "\n");
  });
  std::thread tb([&] {
    for (int i = 0; i < kPorImpressora; ++i) Documento(b.porta(), "B" + std::to_string(i) + "\n");
  });
  ta.join();
  tb.join();
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 2 * kPorImpressora; }))
      << Numerados(pasta).size();
  a.Para();
  b.Para();
  std::vector<std::string> conteudos;
  for (const auto& n : Numerados(pasta)) conteudos.push_back(fakes::LeArquivo(pasta / n));
  std::sort(conteudos.begin(), conteudos.end());
  EXPECT_EQ(std::unique(conteudos.begin(), conteudos.end()), conteudos.end());
  EXPECT_EQ(conteudos.size(), 2u * kPorImpressora);
}

// The command line killed outright in the middle of a document: no half document numbered.
TEST(VirtualPasta, MortaNoMeioDoDocumentoNaoNumeraMetade) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fakes::ImpressoraVirtual v(pasta);
  ASSERT_NE(v.Porta(), 0) << v.Saida();
  const int fd = Conecta(v.Porta());
  ASSERT_TRUE(Manda(fd, std::string(4u << 20, 'x')));
  ASSERT_TRUE(Espera([&] {
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().filename().string().starts_with(".recebendo.") && e.file_size() > 0) return true;
    return false;
  }));
  v.Mata();
  close(fd);
  EXPECT_TRUE(Numerados(pasta).empty());
}

// Listening where other machines reach it is said; on loopback nothing is.
TEST(VirtualEscuta, AvisaQuandoEscutaForaDaPropriaMaquina) {
  struct Caso {
    const char* endereco;
    bool aviso;
  };
  for (const Caso& c : {Caso{"127.0.0.1:0", false}, Caso{"0.0.0.0:0", true}, Caso{"[::]:0", true},
                        Caso{"[::1]:0", false}}) {
    SCOPED_TRACE(c.endereco);
    fakes::DirTemp dir;
    fs::create_directories(dir / "v");
    Virtual v(dir / "v", {}, c.endereco);
    v.Para();
    EXPECT_EQ(v.erros().find("que outras máquinas da rede alcançam") != std::string::npos, c.aviso)
        << v.erros();
  }
}

// Out of descriptors, the printer neither spins nor stops: it goes on serving once connections
// close. Its processor time over the flood stays a small part of the time it lasted.
TEST(VirtualEscuta, SemDescritoresNaoGiraEVoltaAAtender) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fakes::ImpressoraVirtual v(pasta, {}, 40);
  ASSERT_NE(v.Porta(), 0) << v.Saida();
  std::vector<int> fds;
  for (int i = 0; i < 60; ++i) {
    const int fd = Conecta(v.Porta());
    if (fd >= 0) fds.push_back(fd);
  }
  const double antes = v.Processador();
  std::this_thread::sleep_for(2s);
  const double gasto = v.Processador() - antes;
  EXPECT_LT(gasto, 0.5) << "a impressora girou sem descritores";
  for (int fd : fds) close(fd);
  ASSERT_TRUE(Espera([&] { return Documento(v.Porta(), kCartao) && !Numerados(pasta).empty(); }));
  EXPECT_THAT(v.Saida(), HasSubstr("arquivos abertos demais"));
}

// A hostile document being drawn holds up nobody: a card on a second connection is numbered
// and its status answered while the first is still being drawn.
TEST(VirtualDesenho, OutroDocumentoNaoEsperaODesenhoDeUmHostil) {
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  Virtual v(pasta, {.paginas = 3s});
  ASSERT_TRUE(v.ok());
  // A PostScript job that never ends: the page program runs until its time is up.
  ASSERT_TRUE(Documento(v.porta(), "%!PS\n{} loop\n"));
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 1; }));
  ASSERT_TRUE(Documento(v.porta(), kCartao));
  EXPECT_EQ(PedeEstado(v.porta(), 1), 0x12);
  ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 2; }));
  EXPECT_FALSE(fs::exists(pasta / "0001.png")) << "o hostil já tinha terminado";
  v.Para();
  EXPECT_THAT(v.erros(),
              HasSubstr("0001.bin é PostScript e não foi desenhado: o gs passou de 3 s"));
  EXPECT_TRUE(fs::exists(pasta / "0002.png"));
}

// A minimal PDF with one page of text, its cross-reference table counted.
std::string Pdf() {
  std::vector<std::string> objetos{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const std::string fluxo = "BT /F1 48 Tf 20 80 Td (Quorvelt) Tj ET";
  objetos[3] =
      "<< /Length " + std::to_string(fluxo.size()) + " >>\nstream\n" + fluxo + "\nendstream";
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> onde;
  for (std::size_t i = 0; i < objetos.size(); ++i) {
    onde.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : onde) {
    char linha[32];
    std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", o);
    pdf += linha;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Pages from a driver queue are drawn as pages, one picture each, with ink where the text is;
// without the page programs they are refused with what is missing.
TEST(VirtualDesenho, PdfEPostScriptDesenhadosComoPaginasOuRecusados) {
  const std::string ps =
      "%!PS-Adobe-3.0\n/Helvetica findfont 48 scalefont setfont 20 700 moveto (Quorvelt) show "
      "showpage\n/Helvetica findfont 48 scalefont setfont 20 700 moveto (Pagina 2) show showpage\n";
  struct Caso {
    const char* nome;
    std::string bytes;
    int paginas;
  };
  const std::vector<Caso> casos{
      {"PDF", Pdf(), 1},
      {"PostScript atrás de PJL", "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n" + ps,
       2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fakes::DirTemp dir;
    const fs::path pasta = dir / "v";
    fs::create_directories(pasta);
    Virtual v(pasta);
    ASSERT_TRUE(Documento(v.porta(), c.bytes));
    const fs::path ultima = pasta / (c.paginas == 1 ? "0001.png" : "0001-2.png");
    ASSERT_TRUE(Espera([&] { return fs::exists(ultima); })) << v.erros();
    v.Para();
    for (int p = 1; p <= c.paginas; ++p) {
      const fs::path png = pasta / (p == 1 ? "0001.png" : "0001-" + std::to_string(p) + ".png");
      const QImage img(QString::fromStdString(png.string()));
      ASSERT_FALSE(img.isNull()) << png;
      int tinta = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) tinta += qGray(img.pixel(x, y)) < 128;
      EXPECT_GT(tinta, 100) << png << ": a página está em branco";
    }
    EXPECT_FALSE(fs::exists(pasta / ("0001-" + std::to_string(c.paginas + 1) + ".png")));
    EXPECT_THAT(v.relato(), HasSubstr("0001.png: "));
  }
  // No page program on the PATH: refused, naming what is missing, and the document kept.
  fakes::DirTemp dir;
  const fs::path pasta = dir / "v";
  fs::create_directories(pasta);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir / "nada").c_str(), 1);
  {
    Virtual v(pasta);
    ASSERT_TRUE(Documento(v.porta(), Pdf()));
    ASSERT_TRUE(Espera([&] { return Numerados(pasta).size() == 1; }));
    std::this_thread::sleep_for(500ms);
    v.Para();
    EXPECT_THAT(v.erros(), HasSubstr("0001.bin é PDF e não foi desenhado: para desenhá-lo falta o "
                                     "programa pdftoppm (pacote poppler-utils)"));
    EXPECT_FALSE(v.resultado());
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(fs::exists(pasta / "0001.bin"));
  EXPECT_FALSE(fs::exists(pasta / "0001.png"));
}

}  // namespace
}  // namespace quorvelt
