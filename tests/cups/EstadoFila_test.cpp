// The print server's word before and after a document, through ModPrint on the real adapters
// and a private cupsd of each test: a disabled queue, a rejecting one, one whose backend fails
// so the server stops it, a document held, and one queued behind another. Where the call is
// refused before sending, no document reaches the server at all.

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "tests/adapters/Impressoras.h"
#include "tests/cups/CupsdPrivado.h"
#include "tests/fakes/Processo.h"
#include "tests/falhas/BancadaReal.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class EstadoFila : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v cupsd >/dev/null 2>&1") != 0 || geteuid() != 0)
      GTEST_SKIP() << "sem cupsd, ou sem root para o cupsd próprio do teste";
    vars_ = teste::IniciaCupsdPrivado("servidor");
    servidor = vars_["QUORVELT_TEST_CUPS_SERVER"];
    ASSERT_FALSE(servidor.empty()) << "o cupsd próprio do teste não iniciou";
    dir = vars_["QUORVELT_TEST_CUPS_DIR"];
    captura = vars_["QUORVELT_TEST_CUPS_CAPTURA"];
    teste::UsaServidor(servidor);
  }
  void TearDown() override {
    if (!solta.empty()) teste::GravaArquivo(solta, "");
    if (!vars_["QUORVELT_TEST_CUPSD_PID"].empty())
      teste::Encerra(std::stoi(vars_["QUORVELT_TEST_CUPSD_PID"]));
    if (!dir.empty()) teste::RemovePasta(dir);
  }

  int Sh(const std::string& comando) { return std::system(comando.c_str()); }
  std::string Admin(const std::string& args) {
    return teste::Saida("lpadmin -h '" + servidor + "' " + args + " 2>&1");
  }
  // A backend of the test's own, at captura's side: `corpo` runs for each job.
  void Backend(const std::string& nome, const std::string& corpo) {
    const std::string arquivo = dir + "/bin/backend/" + nome;
    teste::GravaArquivo(arquivo, "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct " + nome +
                                     " \"Quorvelt\" \"" + nome + "\"'; exit 0; fi\n" + corpo);
    fs::permissions(arquivo, fs::perms(0755));
  }
  // The jobs the server holds for a queue in any state, one per line of lpstat.
  std::size_t Trabalhos(const std::string& fila, const char* quais = "all") {
    std::istringstream s(
        teste::Saida("lpstat -h '" + servidor + "' -W " + quais + " -o " + fila + " 2>/dev/null"));
    std::size_t n = 0;
    for (std::string l; std::getline(s, l);) n += !l.empty();
    return n;
  }
  std::size_t Capturados() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(captura)) n += e.path().extension() == ".bin";
    return n;
  }

  // A tip-slip batch of one slip on "ImpCheque", as the host sends it.
  bool Caixinha(falhas::BancadaReal& b) {
    ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
    if (!controle.mSubImpCaixinha_inicia()) return false;
    EXPECT_TRUE(controle.mSubImpCaixinha_print("Salão Bela", "1", "10", "Ana"));
    return controle.mSubImpCaixinha_finaliza();
  }

  std::string servidor, dir, captura, solta;

 private:
  std::map<std::string, std::string> vars_;
};

// Paused or not accepting: refused before sending, with the queue and its fix; nothing reaches
// the server. Without the check both calls answered True and the batch waited in the queue.
TEST_F(EstadoFila, FilaParadaOuQueRecusaFalhaAntesDeEnviar) {
  struct Caso {
    const char* muda;
    const char* volta;
    const char* conserto;
  };
  const Caso casos[] = {
      {"cupsdisable", "cupsenable", "libere-a com \"sudo /usr/sbin/cupsenable ImpCheque\""},
      {"cupsreject", "cupsaccept", "libere-a com \"sudo /usr/sbin/cupsaccept ImpCheque\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.muda);
    ASSERT_EQ(Sh(std::string(c.muda) + " -h '" + servidor + "' ImpCheque"), 0);
    falhas::BancadaReal b{{"Impressora/Caixinha", "1"}};
    EXPECT_FALSE(Caixinha(b));
    const Erro e = UltimoErro();
    EXPECT_EQ(e.numero, erro::kNaoPronta);
    EXPECT_THAT(e.texto, HasSubstr(c.conserto));
    EXPECT_THAT(e.texto, HasSubstr("segundo o servidor de impressão"));
    EXPECT_EQ(Trabalhos("ImpCheque"), 0u);
    EXPECT_EQ(Capturados(), 0u);
    ASSERT_EQ(Sh(std::string(c.volta) + " -h '" + servidor + "' ImpCheque"), 0);
  }
  // Ready again: the batch goes, and nothing is said.
  falhas::BancadaReal b{{"Impressora/Caixinha", "1"}};
  EXPECT_TRUE(Caixinha(b));
  EXPECT_EQ(UltimoErro().numero, 0) << UltimoErro().texto;
  EXPECT_TRUE(teste::Espera([&] { return Capturados() == 1; }));
}

// The printer fails under the server, which stops the queue: followed, the document is
// cancelled and the call fails; the next call is refused before sending.
TEST_F(EstadoFila, BackendQueFalhaParaAFilaECancelaODocumento) {
  Backend("falha", "echo 'ERROR: sem papel' >&2\nexit 1\n");
  Admin("-p ImpCheque -E -v falha:/x -m raw -o printer-error-policy=stop-printer");
  falhas::BancadaReal b{{"Impressora/Caixinha", "1"}, {"Estado/EsperaCUPS", "60"}};
  EXPECT_FALSE(Caixinha(b));
  Erro e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kNaoSaiu) << e.texto;
  EXPECT_THAT(e.texto, HasSubstr("a fila ImpCheque parou"));
  EXPECT_THAT(e.texto, HasSubstr("cancelado"));
  EXPECT_THAT(e.texto, HasSubstr("cupsenable ImpCheque"));
  EXPECT_EQ(Trabalhos("ImpCheque", "not-completed"), 0u) << "o documento ficou na fila";
  const std::size_t feitos = Trabalhos("ImpCheque");

  EXPECT_FALSE(Caixinha(b));
  e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kNaoPronta) << e.texto;
  EXPECT_THAT(e.texto, HasSubstr("cupsenable ImpCheque"));
  EXPECT_EQ(Trabalhos("ImpCheque"), feitos) << "um documento foi enviado à fila parada";
}

// A queue that holds every document: cancelled at once, with no wait set, so the host can
// print again without a second copy appearing when somebody releases the queue.
TEST_F(EstadoFila, DocumentoRetidoECanceladoSemEspera) {
  Admin("-p ImpCheque -o job-hold-until-default=indefinite");
  falhas::BancadaReal b{{"Impressora/Caixinha", "1"}};
  EXPECT_FALSE(Caixinha(b));
  const Erro e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kNaoSaiu) << e.texto;
  EXPECT_THAT(e.texto, HasSubstr("retido na fila ImpCheque"));
  EXPECT_EQ(Trabalhos("ImpCheque", "not-completed"), 0u);
  EXPECT_EQ(Capturados(), 0u);
}

// Queued behind a document still printing: when the wait is up the call answers True, and its
// reason says how many are ahead.
TEST_F(EstadoFila, FilaAtrasDeOutroDocumentoDizQuantosNaFrente) {
  solta = dir + "/solta";
  Backend("lenta", "i=0\nwhile [ ! -f '" + solta +
                       "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\ncat >/dev/null\n");
  Admin("-p ImpCheque -E -v lenta:/x -m raw");
  ASSERT_EQ(Sh("echo outro | lp -h '" + servidor + "' -d ImpCheque >/dev/null"), 0);
  ASSERT_TRUE(teste::Espera([&] {
    return teste::Saida("lpstat -h '" + servidor + "' -p ImpCheque").find("now printing") !=
           std::string::npos;
  }));
  falhas::BancadaReal b{{"Impressora/Caixinha", "1"}, {"Estado/EsperaCUPS", "1"}};
  EXPECT_TRUE(Caixinha(b));
  const Erro e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kAvisoImpressora);
  EXPECT_EQ(e.texto, "o documento está na fila ImpCheque atrás de 1 documento");
  EXPECT_EQ(Trabalhos("ImpCheque", "not-completed"), 2u) << "o documento da caixinha sumiu";
}

// The queue stopped while our document prints: the server puts it back in the queue, where it
// would print after "cupsenable", a second copy once the salon printed again. Followed, it is
// cancelled and the call fails at once, long before the wait is up; nothing stays queued.
TEST_F(EstadoFila, FilaParadaDuranteODocumentoCancelaEFalha) {
  solta = dir + "/solta";
  Backend("lenta", "i=0\nwhile [ ! -f '" + solta +
                       "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\ncat >/dev/null\n");
  Admin("-p ImpCheque -E -v lenta:/x -m raw");
  falhas::BancadaReal b{{"Impressora/Caixinha", "1"}, {"Estado/EsperaCUPS", "20"}};
  std::thread para([&] {
    teste::Espera([&] {
      return teste::Saida("lpstat -h '" + servidor + "' -p ImpCheque").find("now printing") !=
             std::string::npos;
    });
    Sh("cupsdisable -h '" + servidor + "' ImpCheque");
  });
  const bool ok = Caixinha(b);
  para.join();
  EXPECT_FALSE(ok);
  const Erro e = UltimoErro();
  EXPECT_EQ(e.numero, erro::kNaoSaiu) << e.texto;
  EXPECT_THAT(e.texto, HasSubstr("a fila ImpCheque parou"));
  EXPECT_THAT(e.texto, HasSubstr("cancelado"));
  EXPECT_EQ(Trabalhos("ImpCheque", "not-completed"), 0u) << "o documento ficou na fila";
  // Enabled again, no late copy comes out.
  ASSERT_EQ(Sh("cupsenable -h '" + servidor + "' ImpCheque"), 0);
  EXPECT_EQ(Trabalhos("ImpCheque", "not-completed"), 0u);
}

// A check queue that cannot print fails the check before the operator is asked for the leaf:
// no prompt, no job on the server.
TEST_F(EstadoFila, ChequeEmFilaParadaFalhaAntesDePedirOCheque) {
  for (const auto& [muda, volta] :
       {std::pair{"cupsdisable", "cupsenable"}, std::pair{"cupsreject", "cupsaccept"}}) {
    SCOPED_TRACE(muda);
    ASSERT_EQ(Sh(std::string(muda) + " -h '" + servidor + "' ImpChq"), 0);
    falhas::BancadaReal b{{"Impressora/Cheque", "1"}};
    ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
    EXPECT_FALSE(controle.mSubImprimeCheque("10.5", "20261224", "1", "Salão"));
    EXPECT_EQ(UltimoErro().numero, erro::kNaoPronta) << UltimoErro().texto;
    for (const auto& t : b.operador.textos) EXPECT_THAT(t, Not(HasSubstr("Coloque o cheque")));
    EXPECT_EQ(Trabalhos("ImpChq"), 0u);
    ASSERT_EQ(Sh(std::string(volta) + " -h '" + servidor + "' ImpChq"), 0);
  }
}

// Kept as it was: the check with "ImpChq" missing still answers True, saying why.
TEST_F(EstadoFila, ChequeSemImpChqAindaDevolveTrue) {
  Admin("-x ImpChq");
  falhas::BancadaReal b{{"Impressora/Cheque", "1"}, {"Estado/EsperaCUPS", "5"}};
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  EXPECT_TRUE(controle.mSubImprimeCheque("10.5", "20261224", "1", "Salão"));
  EXPECT_EQ(UltimoErro().numero, erro::kSemImpressora);
}

// modprint estado and modprint diagnostico on the server's queues: the same item for each queue
// the settings use, its kind and its state with the fix; 0 only when none fails.
TEST_F(EstadoFila, EstadoEDiagnosticoConcordamFilaPorFila) {
  fakes::DirTemp d;
  fakes::GravaArquivo(d / "q.ini",
                      "[Impressora]\nCaixinha=1\nCheque=1\n[ImpCart]\nTipo=3\n[Salao]\n"
                      "FlaCaixinha=S\n");
  const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", d / "q.ini"},
                                               {"CUPS_SERVER", servidor},
                                               {"QT_QPA_PLATFORM", "offscreen"}};
  struct Caso {
    const char* nome;
    std::string antes, depois;  // shell commands on the server around the row
    int status;
    std::vector<std::string> trechos;  // in both outputs
  };
  const std::string h = " -h '" + servidor + "' ";
  const std::vector<Caso> casos{
      {"pronta",
       "",
       "",
       0,
       {"[ok]    servidor de impressão: responde (",
        "[ok]    fila ImpCheque: bruta; a impressora da fila ImpCheque está pronta (segundo o "
        "servidor de impressão)\n",
        "[ok]    fila ImpChq: de páginas; a impressora da fila ImpChq está pronta (segundo o "
        "servidor de impressão)\n",
        "[ok]    fila PDF: de páginas; a impressora da fila PDF está pronta (segundo o servidor de "
        "impressão)\n"}},
      {"parada",
       "cupsdisable" + h + "ImpCheque",
       "cupsenable" + h + "ImpCheque",
       1,
       {"[FALHA] fila ImpCheque: bruta; a fila ImpCheque está parada no servidor de impressão",
        "        conserto: libere-a com \"sudo /usr/sbin/cupsenable ImpCheque\"\n"}},
      {"recusando",
       "cupsreject" + h + "ImpCheque",
       "cupsaccept" + h + "ImpCheque",
       1,
       {"[FALHA] fila ImpCheque: bruta; a fila ImpCheque não está aceitando documentos",
        "        conserto: libere-a com \"sudo /usr/sbin/cupsaccept ImpCheque\"\n"}},
      {"sem ImpChq",
       "lpadmin" + h + "-x ImpChq",
       "",
       1,
       {"[FALHA] fila ImpChq: não existe\n        conserto: crie-a com \"sudo /usr/sbin/lpadmin -p "
        "ImpChq -E -v DISPOSITIVO -m everywhere\" (ou o PPD da impressora)\n"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    if (!c.antes.empty()) {
      ASSERT_EQ(Sh(c.antes), 0);
    }
    const auto estado = fakes::Modprint({"estado"}, env);
    const auto diagnostico = fakes::Modprint({"diagnostico"}, env);
    if (!c.depois.empty()) {
      ASSERT_EQ(Sh(c.depois), 0);
    }
    EXPECT_EQ(estado.status, c.status) << estado.out << estado.err;
    EXPECT_EQ(diagnostico.status, c.status) << diagnostico.out << diagnostico.err;
    EXPECT_THAT(diagnostico.out, HasSubstr(estado.out));
    for (const std::string& t : c.trechos) EXPECT_THAT(estado.out, HasSubstr(t));
  }
  EXPECT_EQ(fakes::LeArquivo(d / "q.ini"),
            "[Impressora]\nCaixinha=1\nCheque=1\n[ImpCart]\nTipo=3\n[Salao]\nFlaCaixinha=S\n");
  EXPECT_EQ(Capturados(), 0u);
}

// modprint diagnostico: every failing line carries its fix; the support file keeps no secret.
TEST_F(EstadoFila, DiagnosticoDaOConsertoDeCadaFalhaESemSegredos) {
  fakes::DirTemp d;
  fakes::GravaArquivo(d / "q.ini",
                      "[Impressora]\nCaixinha=1\nCheque=1\n[ImpCart]\nTipo=3\n[Salao]\n"
                      "FlaCaixinha=S\n[Rede]\nSenha=segredo-do-salao\n");
  Admin("-x ImpChq");
  const std::map<std::string, std::string> env{{"QUORVELT_CONFIG", d / "q.ini"},
                                               {"CUPS_SERVER", servidor},
                                               {"QT_QPA_PLATFORM", "offscreen"}};
  const auto s = fakes::Modprint({"diagnostico", "--pacote", d / "suporte.txt"}, env);
  EXPECT_EQ(s.status, 1) << s.out << s.err;
  EXPECT_THAT(s.out, HasSubstr("[ok]    servidor de impressão: responde"));
  EXPECT_THAT(s.out, HasSubstr("[ok]    fila ImpCheque: bruta; "));
  EXPECT_THAT(s.out, HasSubstr("[ok]    fila PDF: de páginas; "));
  EXPECT_THAT(s.out, HasSubstr("[FALHA] fila ImpChq: não existe\n"
                               "        conserto: crie-a com \"sudo /usr/sbin/lpadmin -p ImpChq"));
  EXPECT_THAT(s.out, HasSubstr("[ok]    módulo cups: carrega"));
  // Every failing line is followed by its fix.
  std::istringstream linhas(s.out);
  std::vector<std::string> v;
  for (std::string l; std::getline(linhas, l);) v.push_back(l);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i].rfind("[FALHA]", 0) == 0) {
      ASSERT_LT(i + 1, v.size());
      EXPECT_EQ(v[i + 1].rfind("        conserto: ", 0), 0u) << v[i];
    }
  }
  const std::string pacote = fakes::LeArquivo(d / "suporte.txt");
  EXPECT_THAT(pacote, HasSubstr(s.out));
  EXPECT_THAT(pacote, HasSubstr("Rede/Senha = (omitido)"));
  EXPECT_THAT(pacote, HasSubstr("Impressora/Cheque = 1"));
  // It holds the salon's settings: its owner's alone.
  EXPECT_EQ(fs::status(d / "suporte.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(pacote, HasSubstr("  ImpCheque\n"));
  EXPECT_EQ(pacote.find("segredo-do-salao"), std::string::npos);
}

}  // namespace
}  // namespace quorvelt
