// CUPS printers through the real printer service, against the private cupsd of the test run
// (tests/cups/cupsd-privado.sh). Tests that stop or change a server start their own instance.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/system/Fabricas.h"
#include "devices/ServicoImpressao.h"
#include "platform/Falha.h"
#include "tests/adapters/Impressoras.h"
#include "tests/cups/CupsdPrivado.h"
#include "tests/cups/Intermediario.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

// The IPP operation of a request's bytes (HTTP headers, then the IPP message: version, then the
// operation's two bytes); -1 when the request holds no IPP message.
int OperacaoIpp(const std::string& pedido) {
  const std::size_t corpo = pedido.find("\r\n\r\n");
  if (corpo == std::string::npos || pedido.size() < corpo + 8) return -1;
  return static_cast<unsigned char>(pedido[corpo + 6]) << 8 |
         static_cast<unsigned char>(pedido[corpo + 7]);
}
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string Env(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

// A private cupsd of this test alone, stopped by its process id.
struct CupsdProprio {
  std::string servidor, dir, captura;
  pid_t pid = 0;
  CupsdProprio() {
    auto v = teste::IniciaCupsdPrivado();
    servidor = v["QUORVELT_TEST_CUPS_SERVER"];
    dir = v["QUORVELT_TEST_CUPS_DIR"];
    captura = v["QUORVELT_TEST_CUPS_CAPTURA"];
    if (!v["QUORVELT_TEST_CUPSD_PID"].empty()) pid = std::stoi(v["QUORVELT_TEST_CUPSD_PID"]);
  }
  void Para() {
    teste::Encerra(pid);
    pid = 0;
  }
  ~CupsdProprio() {
    Para();
    if (!dir.empty()) teste::RemovePasta(dir);
  }
};

// Whether a job of the queue holds exactly `conteudo`, once the backend wrote it whole: for a
// test whose queue other tests print on at the same time.
bool EsperaJobCom(const std::string& captura, const std::string& fila,
                  const std::string& conteudo) {
  return teste::Espera([&] {
    for (const auto& e : fs::directory_iterator(captura)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(fila + "-", 0) == 0 && n.ends_with(".bin") &&
          teste::LeArquivo(e.path()) == conteudo) {
        return true;
      }
    }
    return false;
  });
}

// The captured bytes of the next job of a queue, once the backend has written them whole.
std::string EsperaJob(const std::string& captura, const std::string& fila, std::size_t antes) {
  std::vector<fs::path> achados;
  const bool chegou = teste::Espera([&] {
    achados.clear();
    for (const auto& e : fs::directory_iterator(captura)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(fila + "-", 0) == 0 && n.ends_with(".bin")) achados.push_back(e.path());
    }
    return achados.size() > antes;
  });
  if (!chegou) return "<nenhum job capturado>";
  // The newest job has the highest number (PDF-10 after PDF-9).
  auto numero = [&](const fs::path& f) {
    return std::stoi(f.stem().string().substr(fila.size() + 1));
  };
  return teste::LeArquivo(*std::max_element(
      achados.begin(), achados.end(),
      [&](const fs::path& a, const fs::path& b) { return numero(a) < numero(b); }));
}

std::size_t Jobs(const std::string& captura, const std::string& fila) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(captura)) {
    n += e.path().filename().string().rfind(fila + "-", 0) == 0;
  }
  return n;
}

class Cups : public ::testing::Test {
 protected:
  void SetUp() override {
    servidor = Env("QUORVELT_TEST_CUPS_SERVER");
    captura = Env("QUORVELT_TEST_CUPS_CAPTURA");
    if (servidor.empty())
      GTEST_SKIP()
          << "QUORVELT_TEST_CUPS_SERVER não definida (sem cupsd): inicie o cupsd próprio dos "
             "testes com 'source scripts/servicos.sh; inicia_cupsd'";
    teste::UsaServidor(servidor);
    servico = NovoServicoImpressao(armazem);
  }
  std::string servidor, captura;
  fakes::FakeArmazem armazem;  // Sistema/Impressoras empty: CUPS
  std::unique_ptr<ServicoImpressao> servico;
};

TEST_F(Cups, OrdemEPadraoComoOServidorDa) {
  EXPECT_THAT(servico->Printers(), ElementsAre("Bruta", "Etiqueta", "PDF"));
  EXPECT_EQ(servico->DeviceName(), "PDF");
  const std::string saida =
      teste::Saida("env -u DISPLAY QT_QPA_PLATFORM=xcb CUPS_SERVER='" + servidor +
                   "' " QUORVELT_BUILD_DIR "/modprint impressoras; echo rc=$?");
  EXPECT_EQ(saida, "  Bruta\n  Etiqueta\n* PDF\nrc=0\n");
}

// One connection serves call after call; one the server closed meanwhile (as it closes idle
// ones) is made anew, and the call does not notice.
TEST_F(Cups, UmaConexaoServeAsChamadasEUmaFechadaPeloServidorEhRefeita) {
  teste::Intermediario meio(servidor, 0);
  ASSERT_TRUE(meio.ok());
  teste::UsaServidor(meio.endereco());
  auto s = NovoServicoImpressao(armazem);
  ASSERT_TRUE(SelecionaImpressora(*s, "Bruta"));
  // Texts of this test alone: other tests print on "Bruta" at the same time.
  s->Print("um, numa conexão mantida");
  s->EndDoc();
  EXPECT_TRUE(EsperaJobCom(captura, "Bruta", "um, numa conex\xe3o mantida\r\n"));
  EXPECT_EQ(meio.conexoes(), 1);
  meio.Corta();
  s->Print("dois, numa conexão refeita");
  s->EndDoc();
  EXPECT_TRUE(EsperaJobCom(captura, "Bruta", "dois, numa conex\xe3o refeita\r\n"));
  ASSERT_TRUE(SelecionaImpressora(*s, "Etiqueta"));
  EXPECT_EQ(meio.conexoes(), 2);
  // The list; for each document the queue's state, the document (held), its release and the
  // job's state; the list again. A job found still waiting has its queue's state read with it,
  // and may be looked at again: a slow server adds those readings, and nothing else (each extra
  // reading of the queue follows a reading of the job).
  std::map<int, int> porOperacao;
  for (int n = 1; n <= meio.trocas(); ++n) ++porOperacao[OperacaoIpp(meio.Pedido(n))];
  EXPECT_EQ(porOperacao[CUPS_GET_PRINTERS], 2);
  EXPECT_EQ(porOperacao[IPP_OP_PRINT_JOB], 2);
  EXPECT_EQ(porOperacao[IPP_OP_RELEASE_JOB], 2);
  EXPECT_GE(porOperacao[IPP_OP_GET_JOB_ATTRIBUTES], 2);
  EXPECT_GE(porOperacao[IPP_OP_GET_PRINTER_ATTRIBUTES], 2);
  EXPECT_LE(porOperacao[IPP_OP_GET_PRINTER_ATTRIBUTES] - 2, porOperacao[IPP_OP_GET_JOB_ATTRIBUTES]);
  EXPECT_EQ(porOperacao.size(), 5u) << "um pedido de outra operação";
}

TEST_F(Cups, FilaBrutaRecebeOsBytesExatos) {
  ASSERT_TRUE(SelecionaImpressora(*servico, "Bruta"));
  const std::size_t antes = Jobs(captura, "Bruta");
  std::string todos;
  for (int c = 0x20; c < 0x7f; ++c) todos += static_cast<char>(c);
  servico->Print("N");
  servico->Print("A10,20,0,3,1,1,N,\"SALÃO ÇÉ € ½\"");
  servico->Print("");
  servico->Print(todos);
  servico->EndDoc();
  // Found by its bytes: other tests print on "Bruta" at the same time.
  const std::string esperado =
      "N\r\nA10,20,0,3,1,1,N,\"SAL\xc3O \xc7\xc9 \x80 \xbd\"\r\n\r\n" + todos + "\r\n";
  EXPECT_TRUE(EsperaJobCom(captura, "Bruta", esperado))
      << "nenhum job de \"Bruta\" traz exatamente os bytes; o último: "
      << testing::PrintToString(EsperaJob(captura, "Bruta", antes));
}

TEST_F(Cups, FilaPdfRecebeAPaginaInteiraNoPapelDaFila) {
  ASSERT_TRUE(SelecionaImpressora(*servico, "PDF"));
  const std::size_t antes = Jobs(captura, "PDF");
  servico->ScaleMode(6);
  EXPECT_NEAR(servico->ScaleWidth(), 215.9, 0.01);  // the queue's default paper is Letter
  servico->FontName("Arial");
  servico->FontSize(11);
  servico->CurrentX(20);
  servico->CurrentY(30);
  servico->Print("Carteirinha");
  servico->EndDoc();
  const std::string pdf = EsperaJob(captura, "PDF", antes);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
  teste::PastaTemp t;
  teste::GravaArquivo(t.p / "job.pdf", pdf);
  EXPECT_EQ(teste::TamanhoPagina(t.p / "job.pdf"), "612x792");
  const auto p = teste::Palavras(t.p / "job.pdf");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].texto, "Carteirinha");
  EXPECT_NEAR(p[0].x0, 20, 0.3);
  EXPECT_NEAR(p[0].y0, 30, 0.3);
}

// The default as every CUPS program takes it: LPDEST, then PRINTER (but "lp"), then lpoptions
// (its last Default; an instance makes its queue the default), then the server's. lpoptions'
// media of a queue is its paper.
TEST_F(Cups, PadraoEPapelDoUsuarioComoTodoProgramaCups) {
  struct Caso {
    const char* lpdest;
    const char* printer;
    const char* lpoptions;
    const char* padrao;
  };
  const Caso casos[] = {
      {nullptr, nullptr, nullptr, "PDF"},
      {"Bruta", nullptr, nullptr, "Bruta"},
      {nullptr, "Etiqueta", nullptr, "Etiqueta"},
      {nullptr, "lp", nullptr, "PDF"},
      {"Bruta", "Etiqueta", nullptr, "Bruta"},
      {nullptr, nullptr, "Dest Bruta\nDefault Bruta\ndefault Etiqueta/fino x=1\n", "Etiqueta"},
      {nullptr, "Bruta", "Default Etiqueta\n", "Bruta"},
      {"Nenhuma", nullptr, nullptr, ""},
  };
  teste::PastaTemp raiz;
  ::setenv("CUPS_SERVERROOT", raiz.p.c_str(), 1);
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.lpdest ? c.lpdest : "-") + " " + (c.printer ? c.printer : "-") +
                 " " + (c.lpoptions ? c.lpoptions : "-"));
    c.lpdest ? ::setenv("LPDEST", c.lpdest, 1) : ::unsetenv("LPDEST");
    c.printer ? ::setenv("PRINTER", c.printer, 1) : ::unsetenv("PRINTER");
    teste::GravaArquivo(raiz.p / "lpoptions", c.lpoptions ? c.lpoptions : "");
    EXPECT_EQ(NovoServicoImpressao(armazem)->DeviceName(), c.padrao);
  }
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  teste::GravaArquivo(raiz.p / "lpoptions",
                      "Dest PDF/outro media=Letter\nDest PDF media=A4 sides=one-sided\n");
  auto s = NovoServicoImpressao(armazem);
  ASSERT_TRUE(SelecionaImpressora(*s, "PDF"));
  s->ScaleMode(6);
  EXPECT_NEAR(s->ScaleWidth(), 210.0, 0.01);
  s->KillDoc();
  ::unsetenv("CUPS_SERVERROOT");
}

TEST(CupsProprio, FilaQueSumiuEServidorParadoFalhamComTextoClaro) {
  if (Env("QUORVELT_TEST_CUPS_SERVER").empty()) {
    GTEST_SKIP()
        << "QUORVELT_TEST_CUPS_SERVER não definida (sem cupsd): inicie o cupsd próprio dos "
           "testes com 'source scripts/servicos.sh; inicia_cupsd'";
  }
  CupsdProprio cupsd;
  ASSERT_FALSE(cupsd.servidor.empty()) << "o cupsd próprio do teste não iniciou";
  teste::UsaServidor(cupsd.servidor);
  fakes::FakeArmazem armazem;
  auto servico = NovoServicoImpressao(armazem);

  ASSERT_TRUE(SelecionaImpressora(*servico, "Etiqueta"));
  servico->Print("P1");
  ASSERT_EQ(std::system(("lpadmin -h '" + cupsd.servidor + "' -x Etiqueta").c_str()), 0);
  try {
    servico->EndDoc();
    FAIL() << "entregou a uma fila que não existe";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), 482);
    EXPECT_EQ(f.descricao(),
              "Erro de impressora: a impressora Etiqueta não existe no servidor de impressão");
  }
  // The document was taken off the printer: the next EndDoc has nothing to send.
  EXPECT_NO_THROW(servico->EndDoc());

  ASSERT_TRUE(SelecionaImpressora(*servico, "Bruta"));
  servico->Print("P1");
  cupsd.Para();
  const auto inicio = std::chrono::steady_clock::now();
  try {
    servico->EndDoc();
    FAIL() << "entregou a um servidor parado";
  } catch (const Falha& f) {
    EXPECT_THAT(f.descricao(),
                HasSubstr("o servidor de impressão " + cupsd.servidor + " não está disponível"));
  }
  EXPECT_THROW(servico->Printers(), Falha);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
}

// A server that accepts the connection and never answers: every call gives up on its own.
TEST(CupsMudo, ServidorQueNaoRespondeFalhaSemPrender) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 8), 0);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  teste::UsaServidor("127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  fakes::FakeArmazem armazem;
  auto servico = NovoServicoImpressao(armazem);
  const auto inicio = std::chrono::steady_clock::now();
  try {
    servico->Printers();
    FAIL() << "um servidor mudo deu a lista";
  } catch (const Falha& f) {
    EXPECT_EQ(f.numero(), 482);
    EXPECT_THAT(f.descricao(), HasSubstr("tempo esgotado"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(60));
  ::close(s);
}

}  // namespace
}  // namespace quorvelt
