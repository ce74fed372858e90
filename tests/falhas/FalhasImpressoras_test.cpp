// Faults of the system printers under whole jobs: a folder printer that cannot be written, and
// the CUPS server stopped before and during a job. The check goes as a page to "ImpChq", the
// tip-slip batch as raw lines to "ImpCheque"; after each fault the same control prints again and
// that job alone reaches the printer.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <optional>
#include <sstream>

#include "jobs/Carteirinha.h"
#include "jobs/Cheque.h"
#include "jobs/LinhasCaixinha.h"
#include "platform/Erros.h"
#include "tests/adapters/Impressoras.h"
#include "tests/cups/CupsdPrivado.h"
#include "tests/cups/Intermediario.h"
#include "tests/falhas/BancadaReal.h"
#include "text/Utf8.h"

extern char** environ;

namespace quorvelt::falhas {
namespace {

namespace fs = std::filesystem;

const TextosCaixinha kSlip{"Salão Bela", "123", "12.5", "Ana"};
constexpr int kSlips = 3;
const char* const kAviso = "Coloque o cheque numero [7] impressora, e pressione OK";

// What the raw "ImpCheque" receives for a batch: the lines in Windows-1252 with CR LF.
std::string BytesLote(BancadaReal& b) {
  const auto linhas = LinhasCaixinha(ModeloEpson(), kSlip, Carimbo(b.relogio, b.localidade));
  std::string r;
  for (int i = 0; i < kSlips; ++i) {
    for (const auto& l : linhas.value()) r += utf8::ParaCp1252(l) + "\r\n";
  }
  for (int i = 0; i < 10; ++i) r += "\r\n";
  return r;
}

bool Lote(ModPrint& controle) {
  if (!controle.mSubImpCaixinha_inicia()) return false;
  for (int i = 0; i < kSlips; ++i) {
    if (!controle.mSubImpCaixinha_print(kSlip.vNomeSalao, kSlip.vCodDempio, kSlip.vValor,
                                        kSlip.vProf))
      return false;
  }
  return controle.mSubImpCaixinha_finaliza();
}

bool Cheque(ModPrint& controle) {
  return controle.mSubImprimeCheque("1234.56", "20250105", "7", "Salão Bela");
}

std::string Falhou(const std::string& detalhe) {
  return MensagemFalha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) + ": " + detalhe);
}

bool PdfInteiro(const std::string& bytes) {
  return bytes.rfind("%PDF-", 0) == 0 &&
         bytes.find("%%EOF", bytes.size() > 8 ? bytes.size() - 8 : 0) != std::string::npos;
}

// --- folder printers ---

enum class Trabalho { ChequePagina, CaixinhaBruta };
enum class Defeito {
  VirouArquivo,  // the printer's folder replaced by a file once the job has begun
  Imutavel,      // nothing can be created in it
  DiscoCheio,    // the document's file cannot grow past a few hundred bytes
};

struct CasoPasta {
  const char* nome;
  Trabalho trabalho;
  Defeito defeito;
};

void PrintTo(const CasoPasta& c, std::ostream* os) {
  *os << c.nome;
}

class FalhaPasta : public ::testing::TestWithParam<CasoPasta> {};

TEST_P(FalhaPasta, FalsoSemArquivoPelaMetadeEOProximoNumeraCerto) {
  const CasoPasta& c = GetParam();
  fakes::DirTemp pasta;
  for (const char* n : {"Padrao", "ImpChq", "ImpCheque"}) fs::create_directory(pasta / n);
  fakes::GravaArquivo(pasta / "ImpCheque/raw", "");
  fakes::GravaArquivo(pasta / "default", "Padrao");
  const bool cheque = c.trabalho == Trabalho::ChequePagina;
  const fs::path impressora = pasta / (cheque ? "ImpChq" : "ImpCheque");
  const std::string ext = cheque ? ".pdf" : ".prn";
  fakes::GravaArquivo(impressora / ("0003" + ext), "anterior");

  BancadaReal b{{"Impressora/Cheque", "1"},
                {"Impressora/Caixinha", "1"},
                {"Sistema/Impressoras", pasta.path()}};
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  const auto conteudo = [&] {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(impressora)) r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  };
  const auto antes = conteudo();

  // The fault comes once the printer was found and the document begun.
  std::optional<LimiteArquivo> limite;
  std::unique_ptr<Imutavel> imutavel;
  const fs::path guardada = pasta / "guardada";
  const auto arma = [&] {
    switch (c.defeito) {
      case Defeito::VirouArquivo:
        fs::rename(impressora, guardada);
        fakes::GravaArquivo(impressora, "");
        break;
      case Defeito::Imutavel:
        imutavel = std::make_unique<Imutavel>(impressora);
        break;
      case Defeito::DiscoCheio:
        limite.emplace(512);
        break;
    }
  };
  bool resultado = true;
  if (cheque) {
    b.operador.aoMostrar = [&](const std::string& t) {
      if (t == kAviso) arma();
    };
    resultado = Cheque(controle);
  } else {
    ASSERT_TRUE(controle.mSubImpCaixinha_inicia());
    for (int i = 0; i < kSlips; ++i) {
      ASSERT_TRUE(controle.mSubImpCaixinha_print(kSlip.vNomeSalao, kSlip.vCodDempio, kSlip.vValor,
                                                 kSlip.vProf));
    }
    arma();
    resultado = controle.mSubImpCaixinha_finaliza();
  }
  limite.reset();
  if (c.defeito == Defeito::Imutavel && !imutavel->ok()) {
    GTEST_SKIP() << "o sistema de arquivos do teste não tem o atributo imutável (chattr +i)";
  }
  imutavel.reset();
  b.operador.aoMostrar = nullptr;
  EXPECT_FALSE(resultado);

  const std::string dir = impressora.string();
  const std::string detalhe =
      c.defeito == Defeito::VirouArquivo
          ? "a impressora " + impressora.filename().string() + " não existe mais"
          : "não foi possível gravar em " + dir + " (" +
                (c.defeito == Defeito::Imutavel
                     ? "o sistema não permite a operação nesse arquivo ou pasta"
                     : "o arquivo passou do tamanho permitido") +
                ")";
  // The batch's end shows nothing of its own; the check tells its failure.
  const std::vector<std::string> esperados =
      cheque ? std::vector<std::string>{kAviso, Falhou(detalhe)} : std::vector<std::string>{};
  EXPECT_EQ(b.operador.textos, esperados);
  // The counter's printer is current again.
  EXPECT_EQ(b.impressoras->DeviceName(), "Padrao");

  if (c.defeito == Defeito::VirouArquivo) {
    fs::remove(impressora);
    fs::rename(guardada, impressora);
  }
  EXPECT_EQ(conteudo(), antes) << "ficou um arquivo pela metade";

  // The next job of the same control takes the next number and holds only itself.
  b.operador.textos.clear();
  ASSERT_TRUE(cheque ? Cheque(controle) : Lote(controle))
      << testing::PrintToString(b.operador.textos);
  auto depois = antes;
  depois.push_back("0004" + ext);
  std::sort(depois.begin(), depois.end());
  EXPECT_EQ(conteudo(), depois);
  const std::string novo = fakes::LeArquivo(impressora / ("0004" + ext));
  if (cheque) {
    EXPECT_TRUE(PdfInteiro(novo));
    EXPECT_EQ(b.operador.textos, std::vector<std::string>{kAviso});
  } else {
    EXPECT_EQ(fakes::Visivel(novo), fakes::Visivel(BytesLote(b)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhaPasta,
    ::testing::Values(
        CasoPasta{"ChequePastaViraArquivo", Trabalho::ChequePagina, Defeito::VirouArquivo},
        CasoPasta{"ChequePastaImutavel", Trabalho::ChequePagina, Defeito::Imutavel},
        CasoPasta{"ChequeDiscoCheio", Trabalho::ChequePagina, Defeito::DiscoCheio},
        CasoPasta{"CaixinhaPastaImutavel", Trabalho::CaixinhaBruta, Defeito::Imutavel},
        CasoPasta{"CaixinhaDiscoCheio", Trabalho::CaixinhaBruta, Defeito::DiscoCheio}),
    [](const auto& i) { return std::string(i.param.nome); });

// A printers folder whose `default` is not a file (a FIFO nobody writes to, a device that never
// ends) is refused at once: the check fails with the reason instead of holding the counter.
struct CasoPadrao {
  const char* nome;
  const char* tipo;  // as the message names it
  void (*faz)(const std::string& caminho);
};

void PrintTo(const CasoPadrao& c, std::ostream* os) {
  *os << c.nome;
}

class PadraoQueNaoEhArquivo : public ::testing::TestWithParam<CasoPadrao> {};

TEST_P(PadraoQueNaoEhArquivo, ChequeFalhaComOMotivoSemEsperar) {
  const CasoPadrao& c = GetParam();
  fakes::DirTemp pasta;
  for (const char* n : {"Padrao", "ImpChq"}) fs::create_directory(pasta / n);
  const std::string padrao = pasta / "default";
  c.faz(padrao);
  BancadaReal b{{"Impressora/Cheque", "1"}, {"Sistema/Impressoras", pasta.path()}};

  // On a thread of its own, so that a read that never ends can be released below. The control
  // belongs to that thread, as its shared settings do.
  auto cheque = std::async(std::launch::async, [&] {
    ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
    return Cheque(controle);
  });
  if (cheque.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "o cheque ficou esperando pelo arquivo default";
    // A writer that comes and goes lets each blocked read see the end.
    do {
      ::close(::open(padrao.c_str(), O_WRONLY | O_NONBLOCK));
    } while (cheque.wait_for(100ms) != std::future_status::ready);
  }
  EXPECT_FALSE(cheque.get());
  EXPECT_EQ(b.operador.textos,
            std::vector<std::string>{
                Falhou("o arquivo " + padrao + " não é um arquivo comum (" + c.tipo + ")")});
  EXPECT_TRUE(fs::is_empty(pasta / "ImpChq"));
}

INSTANTIATE_TEST_SUITE_P(Falhas, PadraoQueNaoEhArquivo,
                         ::testing::Values(CasoPadrao{"Fifo", "é um FIFO",
                                                      [](const std::string& p) {
                                                        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
                                                      }},
                                           CasoPadrao{"DispositivoSemFim", "é um dispositivo",
                                                      [](const std::string& p) {
                                                        fs::create_symlink("/dev/zero", p);
                                                      }}),
                         [](const auto& i) { return std::string(i.param.nome); });

// Numbers of any length count, and the next document is one past the highest (small numbers
// keep four digits).
struct CasoNumeracao {
  const char* nome;
  std::vector<std::string> antes;
  std::vector<std::string> novos;  // of two checks, in order
};

void PrintTo(const CasoNumeracao& c, std::ostream* os) {
  *os << c.nome;
}

class Numeracao : public ::testing::TestWithParam<CasoNumeracao> {};

TEST_P(Numeracao, ProximoDocumentoUmAlemDoMaior) {
  const CasoNumeracao& c = GetParam();
  fakes::DirTemp pasta;
  for (const char* n : {"Padrao", "ImpChq"}) fs::create_directory(pasta / n);
  const fs::path impressora = pasta / "ImpChq";
  for (const auto& n : c.antes) fakes::GravaArquivo(impressora / n, "anterior");
  BancadaReal b{{"Impressora/Cheque", "1"}, {"Sistema/Impressoras", pasta.path()}};
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);

  for (const auto& novo : c.novos) {
    ASSERT_TRUE(Cheque(controle)) << testing::PrintToString(b.operador.textos);
    EXPECT_TRUE(PdfInteiro(fakes::LeArquivo(impressora / novo))) << novo;
  }
  std::vector<std::string> esperados = c.antes, achados;
  esperados.insert(esperados.end(), c.novos.begin(), c.novos.end());
  std::sort(esperados.begin(), esperados.end());
  for (const auto& e : fs::directory_iterator(impressora)) achados.push_back(e.path().filename());
  std::sort(achados.begin(), achados.end());
  EXPECT_EQ(achados, esperados);
}

INSTANTIATE_TEST_SUITE_P(
    Pasta, Numeracao,
    ::testing::Values(
        CasoNumeracao{"NoveDigitos", {"999999999.pdf"}, {"1000000000.pdf", "1000000001.pdf"}},
        CasoNumeracao{"AlemDe64Bits",
                      {"0041.pdf", "18446744073709551615.prn"},
                      {"18446744073709551616.pdf", "18446744073709551617.pdf"}},
        CasoNumeracao{"ZerosAEsquerda",
                      {"00000000000000000000012.pdf", "0009.prn", "7.pdf"},
                      {"0013.pdf", "0014.pdf"}},
        CasoNumeracao{
            "NaoNumerados", {"nota.pdf", ".pdf", "12a.pdf", "3.txt"}, {"0001.pdf", "0002.pdf"}}),
    [](const auto& i) { return std::string(i.param.nome); });

// --- CUPS ---

// A private cupsd of this test, with the salon's "ImpChq" (page) and "ImpCheque" (raw). It can
// be killed by its process id and started again on the same spool, as after a crash.
class Cupsd {
 public:
  Cupsd() {
    auto v = teste::IniciaCupsdPrivado();
    servidor = v["QUORVELT_TEST_CUPS_SERVER"];
    dir = v["QUORVELT_TEST_CUPS_DIR"];
    captura = v["QUORVELT_TEST_CUPS_CAPTURA"];
    if (!v["QUORVELT_TEST_CUPSD_PID"].empty()) pid_ = std::stoi(v["QUORVELT_TEST_CUPSD_PID"]);
    if (servidor.empty()) return;
    ok_ = CriaFilas();
    // A server keeps new queues in memory for a while; stopped in order it writes them down,
    // so the instance that a test kills and starts again knows them.
    Para(SIGTERM);
    ok_ = ok_ && Reinicia();
  }
  ~Cupsd() {
    Para();
    if (!dir.empty()) teste::RemovePasta(dir);
  }
  bool ok() const { return ok_; }

  // Killed outright by default: no chance to tidy its jobs.
  void Para(int sinal = SIGKILL) {
    if (pid_ <= 0) return;
    if (filho_) {
      kill(pid_, sinal);
      waitpid(pid_, nullptr, 0);
    } else {
      // Started by the script, so not ours to reap.
      teste::Encerra(pid_, sinal);
    }
    pid_ = 0;
  }
  // Started again on the same configuration and spool; true once it answers and has the
  // salon's queues.
  bool Reinicia() {
    const std::string conf = dir + "/cupsd.conf", arquivos = dir + "/cups-files.conf";
    const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", arquivos.c_str(), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    const int r = posix_spawnp(&pid_, "cupsd", &acoes, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (r != 0) return false;
    filho_ = true;
    bool saiu = false;
    const bool responde = teste::Espera([&] {
      saiu = waitpid(pid_, nullptr, WNOHANG) == pid_;
      return saiu || teste::CupsdResponde(servidor);
    });
    if (saiu) pid_ = 0;
    return responde && !saiu && CriaFilas();
  }
  // The salon's two queues, made again where a killed server lost them: a server killed while
  // it rewrites its list of printers starts again without it, which is the server's business,
  // not the component's.
  bool CriaFilas() {
    const auto existe = [&](const char* fila) {
      return std::system(
                 ("lpstat -h '" + servidor + "' -v " + fila + " >/dev/null 2>&1").c_str()) == 0;
    };
    const auto lpadmin = [&](const std::string& args) {
      return std::system(("lpadmin -h '" + servidor + "' " + args + " 2>/dev/null").c_str()) == 0;
    };
    return (existe("ImpChq") ||
            lpadmin("-p ImpChq -E -v captura:/impchq -P '" + dir + "/ppd/pdf.ppd'")) &&
           (existe("ImpCheque") || lpadmin("-p ImpCheque -E -v captura:/impcheque -m raw"));
  }
  // Jobs of the queue not yet completed: pending, held or printing.
  std::string Pendentes(const std::string& fila) {
    return teste::Saida("lpstat -h '" + servidor + "' -o " + fila + " 2>&1");
  }
  // Every job the queue was ever given, completed or not.
  std::size_t Jobs(const std::string& fila) {
    const std::string s = teste::Saida("lpstat -h '" + servidor + "' -W all -o " + fila);
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
  }
  pid_t pid() const { return pid_; }
  // The captured jobs of a queue, oldest first, once the backend has written them whole.
  std::vector<std::string> Capturados(const std::string& fila, std::size_t esperados) {
    std::vector<std::pair<int, fs::path>> achados;
    teste::Espera([&] {
      achados.clear();
      for (const auto& e : fs::directory_iterator(captura)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(fila + "-", 0) == 0 && n.ends_with(".bin"))
          achados.emplace_back(std::stoi(n.substr(fila.size() + 1)), e.path());
      }
      return achados.size() >= esperados;
    });
    std::sort(achados.begin(), achados.end());
    std::vector<std::string> r;
    for (const auto& [n, p] : achados) r.push_back(teste::LeArquivo(p));
    return r;
  }

  std::string servidor, dir, captura;

 private:
  pid_t pid_ = 0;
  bool filho_ = false;
  bool ok_ = false;
};

enum class Momento {
  Antes,    // the server is gone before the job starts
  Durante,  // it dies once the job has found its printer and begun the document
};

struct CasoCups {
  const char* nome;
  Trabalho trabalho;
  Momento momento;
};

void PrintTo(const CasoCups& c, std::ostream* os) {
  *os << c.nome;
}

class FalhaCups : public ::testing::TestWithParam<CasoCups> {};

TEST_P(FalhaCups, ErroClaroEmSegundosENenhumJobPelaMetade) {
  const CasoCups& c = GetParam();
  if (std::system("command -v cupsd >/dev/null 2>&1") != 0) GTEST_SKIP() << "cupsd não instalado";
  if (geteuid() != 0) GTEST_SKIP() << "o cupsd próprio do teste precisa de root";
  Cupsd cupsd;
  ASSERT_TRUE(cupsd.ok()) << "o cupsd próprio do teste não iniciou";
  teste::UsaServidor(cupsd.servidor);

  const bool cheque = c.trabalho == Trabalho::ChequePagina;
  const std::string fila = cheque ? "ImpChq" : "ImpCheque";
  BancadaReal b{{"Impressora/Cheque", "1"}, {"Impressora/Caixinha", "1"}};
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);

  if (c.momento == Momento::Antes) cupsd.Para();
  const auto inicio = Clock::now();
  bool resultado = true;
  if (cheque) {
    b.operador.aoMostrar = [&](const std::string& t) {
      if (t == kAviso) cupsd.Para();
    };
    resultado = Cheque(controle);
  } else if (c.momento == Momento::Antes) {
    resultado = Lote(controle);
  } else {
    ASSERT_TRUE(controle.mSubImpCaixinha_inicia());
    for (int i = 0; i < kSlips; ++i) {
      ASSERT_TRUE(controle.mSubImpCaixinha_print(kSlip.vNomeSalao, kSlip.vCodDempio, kSlip.vValor,
                                                 kSlip.vProf));
    }
    cupsd.Para();
    resultado = controle.mSubImpCaixinha_finaliza();
  }
  b.operador.aoMostrar = nullptr;
  EXPECT_LT(Clock::now() - inicio, 30s);
  EXPECT_FALSE(resultado);
  const std::string fora =
      Falhou("o servidor de impressão " + cupsd.servidor + " não está disponível");
  std::vector<std::string> esperados;
  if (cheque) {
    // Before: the printer cannot even be looked up, so no check is asked for.
    if (c.momento == Momento::Durante) esperados.push_back(kAviso);
    esperados.push_back(fora);
  }
  EXPECT_EQ(b.operador.textos, esperados);

  // Back up on the same spool: nothing of the failed job is waiting there or was printed.
  ASSERT_TRUE(cupsd.Reinicia());
  EXPECT_EQ(cupsd.Pendentes(fila), "");
  EXPECT_TRUE(cupsd.Capturados(fila, 0).empty());

  b.operador.textos.clear();
  ASSERT_TRUE(cheque ? Cheque(controle) : Lote(controle))
      << testing::PrintToString(b.operador.textos);
  const auto jobs = cupsd.Capturados(fila, 1);
  ASSERT_EQ(jobs.size(), 1u);
  if (cheque) {
    EXPECT_TRUE(PdfInteiro(jobs[0]));
    EXPECT_EQ(b.operador.textos, std::vector<std::string>{kAviso});
  } else {
    EXPECT_EQ(fakes::Visivel(jobs[0]), fakes::Visivel(BytesLote(b)));
    EXPECT_TRUE(b.operador.textos.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, FalhaCups,
    ::testing::Values(
        CasoCups{"ChequeServidorParadoAntes", Trabalho::ChequePagina, Momento::Antes},
        CasoCups{"ChequeServidorParadoDurante", Trabalho::ChequePagina, Momento::Durante},
        CasoCups{"CaixinhaServidorParadoAntes", Trabalho::CaixinhaBruta, Momento::Antes},
        CasoCups{"CaixinhaServidorParadoDurante", Trabalho::CaixinhaBruta, Momento::Durante}),
    [](const auto& i) { return std::string(i.param.nome); });

// --- another job between two slips of an Epson batch ---

enum class Servidor { Pasta, Cups };
enum class Entre { ChequeDeOutroControle, CarteirinhaPplb, CarteirinhaLaser };

struct CasoEntre {
  const char* nome;
  Servidor servidor;
  Entre entre;
};

void PrintTo(const CasoEntre& c, std::ostream* os) {
  *os << c.nome;
}

std::string Cp1252(const std::vector<std::string>& linhas) {
  std::string r;
  for (const auto& l : linhas) r += utf8::ParaCp1252(l) + "\r\n";
  return r;
}

// A check from a second control makes "ImpChq" current and then "ImpCheque" again: the batch's
// open document stays whole and the check is a document of its own. A card prints on the
// current printer, "ImpCheque", and its end ends the batch's document there.
class EntreSlips : public ::testing::TestWithParam<CasoEntre> {};

TEST_P(EntreSlips, NenhumSlipSePerde) {
  const CasoEntre& c = GetParam();
  fakes::DirTemp pasta;
  std::optional<Cupsd> cupsd;
  std::vector<std::pair<std::string, std::string>> chaves{
      {"Impressora/Cheque", "1"},
      {"Impressora/Caixinha", "1"},
      {"ImpCart/Tipo", c.entre == Entre::CarteirinhaLaser ? "3" : "0"}};
  if (c.servidor == Servidor::Pasta) {
    for (const char* n : {"Padrao", "ImpChq", "ImpCheque"}) fs::create_directory(pasta / n);
    fakes::GravaArquivo(pasta / "ImpCheque/raw", "");
    fakes::GravaArquivo(pasta / "default", "Padrao");
    chaves.emplace_back("Sistema/Impressoras", pasta.path());
  } else {
    if (std::system("command -v cupsd >/dev/null 2>&1") != 0) GTEST_SKIP() << "cupsd não instalado";
    if (geteuid() != 0) GTEST_SKIP() << "o cupsd próprio do teste precisa de root";
    cupsd.emplace();
    ASSERT_TRUE(cupsd->ok()) << "o cupsd próprio do teste não iniciou";
    teste::UsaServidor(cupsd->servidor);
  }
  BancadaReal b;
  for (const auto& [k, v] : chaves) {
    const auto barra = k.find('/');
    b.armazem.Grava(k.substr(0, barra), k.substr(barra + 1), v);
  }
  ModPrint caixa = ModPrintInterno::Cria(*b.plataforma);
  ModPrint outro = ModPrintInterno::Cria(*b.plataforma);
  const TextosCaixinha ana = kSlip, bia{"Salão Bela", "124", "30", "Bia"};
  const auto imprime = [&](const TextosCaixinha& t) {
    return caixa.mSubImpCaixinha_print(t.vNomeSalao, t.vCodDempio, t.vValor, t.vProf);
  };

  ASSERT_TRUE(caixa.mSubImpCaixinha_inicia());
  ASSERT_TRUE(imprime(ana));
  if (c.entre == Entre::ChequeDeOutroControle) {
    ASSERT_TRUE(Cheque(outro)) << testing::PrintToString(b.operador.textos);
  } else if (c.entre == Entre::CarteirinhaPplb) {
    ASSERT_TRUE(outro.mSubImprimeCarteirinha("000123", "Ana Maria"));
  } else {
    // The raw "ImpCheque" cannot draw bars: the card is refused, the batch keeps its slips.
    ASSERT_FALSE(outro.mSubImprimeCarteirinha("000123", "Ana Maria"));
  }
  ASSERT_TRUE(imprime(bia));
  ASSERT_TRUE(caixa.mSubImpCaixinha_finaliza());

  const auto carimbo = Carimbo(b.relogio, b.localidade);
  const std::string slipAna = Cp1252(LinhasCaixinha(ModeloEpson(), ana, carimbo).value());
  const std::string slipBia = Cp1252(LinhasCaixinha(ModeloEpson(), bia, carimbo).value());
  const std::string avanco = Cp1252(std::vector<std::string>(10, ""));
  const bool cheque = c.entre == Entre::ChequeDeOutroControle;
  const std::vector<std::string> esperados =
      c.entre == Entre::CarteirinhaPplb
          ? std::vector<std::string>{slipAna + Cp1252(LinhasPplb(false, "000123", "Ana Maria")),
                                     slipBia + avanco}
          : std::vector<std::string>{slipAna + slipBia + avanco};
  // Every document of a printer, oldest first (on the server, once `n` have arrived).
  const auto documentos = [&](const std::string& fila, std::size_t n) {
    if (cupsd) return cupsd->Capturados(fila, n);
    std::vector<std::string> r, nomes;
    for (const auto& e : fs::directory_iterator(pasta / fila)) {
      if (e.path().filename() != "raw") nomes.push_back(e.path().string());
    }
    std::sort(nomes.begin(), nomes.end());
    for (const auto& nome : nomes) r.push_back(fakes::LeArquivo(nome));
    return r;
  };
  std::vector<std::string> vistos;
  for (const auto& d : documentos("ImpCheque", esperados.size()))
    vistos.push_back(fakes::Visivel(d));
  std::vector<std::string> visiveis;
  for (const auto& d : esperados) visiveis.push_back(fakes::Visivel(d));
  EXPECT_EQ(vistos, visiveis);
  const auto cheques = documentos("ImpChq", cheque ? 1 : 0);
  ASSERT_EQ(cheques.size(), cheque ? 1u : 0u);
  if (cheque) {
    EXPECT_TRUE(PdfInteiro(cheques[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lote, EntreSlips,
    ::testing::Values(CasoEntre{"ChequeNaPasta", Servidor::Pasta, Entre::ChequeDeOutroControle},
                      CasoEntre{"ChequeNoCups", Servidor::Cups, Entre::ChequeDeOutroControle},
                      CasoEntre{"CarteirinhaNaPasta", Servidor::Pasta, Entre::CarteirinhaPplb},
                      CasoEntre{"LaserNaPasta", Servidor::Pasta, Entre::CarteirinhaLaser}),
    [](const auto& i) { return std::string(i.param.nome); });

// --- a server that stops answering ---

// Fails the test program if a job does not come back at all.
class Vigia {
 public:
  explicit Vigia(std::chrono::seconds limite)
      : t_([this, limite] {
          std::unique_lock<std::mutex> l(m_);
          if (!cv_.wait_for(l, limite, [this] { return feito_; })) {
            std::fprintf(stderr, "o trabalho não voltou em %llds\n",
                         static_cast<long long>(limite.count()));
            std::abort();
          }
        }) {}
  ~Vigia() {
    {
      std::lock_guard<std::mutex> l(m_);
      feito_ = true;
    }
    cv_.notify_all();
    t_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool feito_ = false;
  std::thread t_;
};

// The exchanges of a job that the cases below silence, one case each, so they wait out their
// silences side by side. A job with more exchanges than this fails every case until it is raised.
constexpr int kTrocasCobertas = 8;

struct CasoMudo {
  Trabalho trabalho;
  int troca;  // the exchange of the job at which the server falls silent, from 1
};

void PrintTo(const CasoMudo& c, std::ostream* os) {
  *os << (c.trabalho == Trabalho::ChequePagina ? "Cheque" : "Caixinha") << " na troca " << c.troca;
}

class ServidorMudo : public ::testing::TestWithParam<CasoMudo> {};

// The server falls silent at one exchange of the job: the job fails on its own, saying the server
// does not answer, and once the server wakes up it holds nothing of that job.
TEST_P(ServidorMudo, FalhaDizendoQueNaoRespondeENadaFicaNoServidor) {
  if (std::system("command -v cupsd >/dev/null 2>&1") != 0) GTEST_SKIP() << "cupsd não instalado";
  if (geteuid() != 0) GTEST_SKIP() << "o cupsd próprio do teste precisa de root";
  Cupsd cupsd;
  ASSERT_TRUE(cupsd.ok()) << "o cupsd próprio do teste não iniciou";
  teste::Intermediario meio(cupsd.servidor, cupsd.pid());
  ASSERT_TRUE(meio.ok());
  teste::UsaServidor(meio.endereco());

  const bool cheque = GetParam().trabalho == Trabalho::ChequePagina;
  const int n = GetParam().troca;
  const std::string fila = cheque ? "ImpChq" : "ImpCheque";
  const auto trabalho = [&](ModPrint& c) { return cheque ? Cheque(c) : Lote(c); };

  // A clean run: how many exchanges the job has, how many come before the check is asked for,
  // and which one carries the document.
  BancadaReal referencia;
  const std::string documento = cheque ? std::string("%PDF-") : BytesLote(referencia);
  int total = 0, antesDoAviso = 0, entrega = 0;
  {
    BancadaReal b{{"Impressora/Cheque", "1"}, {"Impressora/Caixinha", "1"}};
    ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
    b.operador.aoMostrar = [&](const std::string& t) {
      if (t == kAviso) antesDoAviso = meio.trocas();
    };
    ASSERT_TRUE(trabalho(controle)) << testing::PrintToString(b.operador.textos);
    total = meio.trocas();
    EXPECT_EQ(meio.conexoes(), 1) << "the list, the paper, the document and the way back share one";
    for (int t = 1; t <= total && !entrega; ++t) {
      if (meio.Pedido(t).find(documento) != std::string::npos) entrega = t;
    }
  }
  ASSERT_GT(entrega, 0);
  // Only the document waits for the server's word before its bytes; a question goes whole.
  for (int t = 1; t <= total; ++t) {
    std::string pedido = meio.Pedido(t);
    for (char& ch : pedido) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(pedido.find("\r\nexpect: 100-continue\r\n") != std::string::npos, t == entrega)
        << "troca " << t;
  }
  ASSERT_EQ(cupsd.Capturados(fila, 1).size(), 1u);
  ASSERT_LE(total, kTrocasCobertas) << "o trabalho tem " << total << " trocas com o servidor e "
                                    << "só " << kTrocasCobertas << " são silenciadas";
  if (n > total) GTEST_SKIP() << "o trabalho tem só " << total << " trocas com o servidor";

  const std::string mudo =
      Falhou("o servidor de impressão " + meio.endereco() + " não responde (tempo esgotado)");
  std::size_t impressos = 1;
  {
    SCOPED_TRACE("mudo na troca " + std::to_string(n) + " de " + std::to_string(total));
    const std::size_t jobs = cupsd.Jobs(fila);
    BancadaReal b{{"Impressora/Cheque", "1"}, {"Impressora/Caixinha", "1"}};
    ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
    meio.SilenciaNa(meio.trocas() + n);
    bool resultado = true;
    double segundos = 0;
    {
      Vigia vigia(60s);
      const auto inicio = Clock::now();
      resultado = trabalho(controle);
      segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    }
    RecordProperty("segundos", std::to_string(segundos));
    std::printf("tempo do trabalho com o servidor mudo na troca %d de %d: %.1fs\n", n, total,
                segundos);
    EXPECT_TRUE(meio.silenciado());
    // Past the document's exchange the document was printed. A check is then reported printed
    // even though the counter's printer could not be made current again, so the host does not
    // print a second one; the batch's end reports that failure to go back.
    const bool entregue = n > entrega;
    EXPECT_EQ(resultado, cheque && entregue);
    if (cheque) {
      std::vector<std::string> esperados;
      if (n > antesDoAviso) esperados.push_back(kAviso);
      if (!entregue) esperados.push_back(mudo);
      EXPECT_EQ(b.operador.textos, esperados);
    } else {
      // The batch shows nothing of its own.
      EXPECT_TRUE(b.operador.textos.empty()) << testing::PrintToString(b.operador.textos);
    }

    // Awake again, after taking whatever was left in its connections (a release of the job
    // among them, which it then prints): nothing of the job stays waiting, and the document is
    // there only if it went before the silence.
    meio.SilenciaNa(0);
    meio.Retoma();
    EXPECT_TRUE(teste::Espera([&] { return cupsd.Pendentes(fila).empty(); }))
        << cupsd.Pendentes(fila);
    const std::size_t feitos = n > entrega ? 1 : 0;
    EXPECT_EQ(cupsd.Jobs(fila), jobs + feitos);

    // And the same control prints again, that job alone.
    b.operador.textos.clear();
    EXPECT_TRUE(trabalho(controle)) << testing::PrintToString(b.operador.textos);
    EXPECT_EQ(cupsd.Jobs(fila), jobs + feitos + 1);
    impressos += feitos + 1;
  }
  const auto capturados = cupsd.Capturados(fila, impressos);
  ASSERT_EQ(capturados.size(), impressos);
  for (const auto& job : capturados) {
    if (cheque) {
      EXPECT_TRUE(PdfInteiro(job));
    } else {
      EXPECT_EQ(fakes::Visivel(job), fakes::Visivel(documento));
    }
  }
}

std::vector<CasoMudo> CasosMudo() {
  std::vector<CasoMudo> r;
  for (Trabalho t : {Trabalho::ChequePagina, Trabalho::CaixinhaBruta}) {
    for (int n = 1; n <= kTrocasCobertas; ++n) r.push_back({t, n});
  }
  return r;
}

INSTANTIATE_TEST_SUITE_P(Falhas, ServidorMudo, ::testing::ValuesIn(CasosMudo()), [](const auto& i) {
  return std::string(i.param.trabalho == Trabalho::ChequePagina ? "Cheque" : "Caixinha") +
         "NaTroca" + std::to_string(i.param.troca);
});

// The connection breaks once the whole document went: before the server had its last byte,
// or after it made the job and answered, the answer lost. The server is asked what it holds:
// a job it made is followed to its end and the call answers True, one copy; a document it
// never took answers False saying so, and the host's second try is the only copy. Never
// "may come out", never a disk's words for a connection.
struct CasoQuebra {
  const char* nome;
  teste::Intermediario::Quebra quebra;
  bool resultado;
  std::size_t copias;  // jobs the server made of the broken call
  bool impressa;       // whether its job printed
};

void PrintTo(const CasoQuebra& c, std::ostream* os) {
  *os << c.nome;
}

class DocumentoQuebrado : public ::testing::TestWithParam<CasoQuebra> {};

TEST_P(DocumentoQuebrado, OServidorDizSeFicouComOTrabalho) {
  if (std::system("command -v cupsd >/dev/null 2>&1") != 0) GTEST_SKIP() << "cupsd não instalado";
  if (geteuid() != 0) GTEST_SKIP() << "o cupsd próprio do teste precisa de root";
  const CasoQuebra& c = GetParam();
  Cupsd cupsd;
  ASSERT_TRUE(cupsd.ok()) << "o cupsd próprio do teste não iniciou";
  teste::Intermediario meio(cupsd.servidor, cupsd.pid());
  ASSERT_TRUE(meio.ok());
  teste::UsaServidor(meio.endereco());
  for (const Trabalho t : {Trabalho::CaixinhaBruta, Trabalho::ChequePagina}) {
    const bool cheque = t == Trabalho::ChequePagina;
    const std::string fila = cheque ? "ImpChq" : "ImpCheque";
    SCOPED_TRACE(fila);
    const std::size_t antes = cupsd.Jobs(fila);
    const std::size_t impressosAntes = cupsd.Capturados(fila, 0).size();
    BancadaReal b{{"Impressora/Cheque", "1"}, {"Impressora/Caixinha", "1"}};
    ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
    meio.QuebraODocumento(c.quebra);
    const int quebrados = meio.quebrados();
    EXPECT_EQ(cheque ? Cheque(controle) : Lote(controle), c.resultado)
        << testing::PrintToString(b.operador.textos);
    EXPECT_EQ(meio.quebrados(), quebrados + 1);
    const Erro e = UltimoErro();
    EXPECT_EQ(e.texto.find("pode sair"), std::string::npos) << e.texto;
    EXPECT_EQ(e.texto.find("disco"), std::string::npos) << e.texto;
    if (!c.resultado) {
      EXPECT_NE(e.texto.find("o servidor não ficou com o documento, que não vai sair: imprima de "
                             "novo"),
                std::string::npos)
          << e.texto;
    }
    // A document the server gets late becomes its job only then.
    if (c.quebra == teste::Intermediario::Quebra::Tardia) {
      EXPECT_TRUE(teste::Espera([&] { return meio.entreguesTarde() > 0; }));
      meio.QuebraODocumento(teste::Intermediario::Quebra::Nenhuma);
      teste::Espera([&] { return cupsd.Jobs(fila) > antes; });
      // Then it is held, or it prints and leaves the queue.
      teste::Espera([&] {
        return cupsd.Pendentes(fila).empty() ||
               teste::Saida("lpstat -h '" + cupsd.servidor + "' -l -o " + fila)
                       .find("job-hold-until-specified") != std::string::npos;
      });
    }
    EXPECT_EQ(cupsd.Jobs(fila), antes + c.copias);
    const std::size_t impressos = impressosAntes + (c.impressa ? c.copias : 0);
    EXPECT_EQ(cupsd.Capturados(fila, impressos).size(), impressos);
    if (c.impressa || c.copias == 0) {
      EXPECT_EQ(cupsd.Pendentes(fila), "");
    } else {
      // Held, it never comes out: the technician may cancel it.
      EXPECT_NE(cupsd.Pendentes(fila), "");
      teste::Saida("cancel -h '" + cupsd.servidor + "' -a " + fila);
    }
    // The host's next call: that document alone.
    EXPECT_TRUE(cheque ? Cheque(controle) : Lote(controle));
    EXPECT_EQ(cupsd.Jobs(fila), antes + c.copias + 1);
    EXPECT_EQ(cupsd.Capturados(fila, impressos + 1).size(), impressos + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, DocumentoQuebrado,
    ::testing::Values(
        CasoQuebra{"AntesDoFim", teste::Intermediario::Quebra::AntesDoFim, false, 0, false},
        CasoQuebra{"SemResposta", teste::Intermediario::Quebra::SemResposta, true, 1, true},
        CasoQuebra{"JobTardio", teste::Intermediario::Quebra::Tardia, false, 1, false}),
    [](const auto& i) { return std::string(i.param.nome); });

// A soak of the same (run by hand: --gtest_also_run_disabled_tests, QUORVELT_SOAK_SEGUNDOS):
// batches and checks one after another while the relay breaks one document's connection in
// four, half of them before the server's last byte and half after its answer. At the end the
// server holds exactly one job per True and none per False, and no answer said "pode sair".
TEST(DocumentoQuebradoSoak, DISABLED_UmTrabalhoPorTrueNenhumPorFalse) {
  if (std::system("command -v cupsd >/dev/null 2>&1") != 0 || geteuid() != 0)
    GTEST_SKIP() << "sem cupsd, ou sem root";
  const char* s = std::getenv("QUORVELT_SOAK_SEGUNDOS");
  const auto duracao = std::chrono::seconds(s ? std::atoi(s) : 60);
  Cupsd cupsd;
  ASSERT_TRUE(cupsd.ok());
  teste::Intermediario meio(cupsd.servidor, cupsd.pid());
  ASSERT_TRUE(meio.ok());
  teste::UsaServidor(meio.endereco());
  // The server forgets old jobs past its history's size: what its printers got is counted.
  std::map<std::string, std::size_t> antes{{"ImpCheque", cupsd.Capturados("ImpCheque", 0).size()},
                                           {"ImpChq", cupsd.Capturados("ImpChq", 0).size()}};
  std::map<std::string, std::size_t> verdadeiros, falsos;
  std::size_t chamadas = 0, quebradas = 0, talvez = 0, disco = 0;
  std::map<std::string, std::size_t> motivos;  // the False answers' reasons
  BancadaReal b{{"Impressora/Cheque", "1"}, {"Impressora/Caixinha", "1"}};
  ModPrint controle = ModPrintInterno::Cria(*b.plataforma);
  const auto fim = Clock::now() + duracao;
  for (unsigned i = 0; Clock::now() < fim; ++i) {
    const bool cheque = i % 2 == 1;
    const std::string fila = cheque ? "ImpChq" : "ImpCheque";
    const unsigned sorte = (i * 2654435761u) >> 28;  // 0..15
    const auto q = sorte < 2   ? teste::Intermediario::Quebra::AntesDoFim
                   : sorte < 4 ? teste::Intermediario::Quebra::SemResposta
                               : teste::Intermediario::Quebra::Nenhuma;
    const int antesQ = meio.quebrados();
    meio.QuebraODocumento(q);
    const bool r = cheque ? Cheque(controle) : Lote(controle);
    meio.QuebraODocumento(teste::Intermediario::Quebra::Nenhuma);
    quebradas += meio.quebrados() > antesQ;
    ++chamadas;
    ++(r ? verdadeiros : falsos)[fila];
    const std::string t = UltimoErro().texto;
    if (!r) ++motivos[t.substr(0, 160)];
    talvez += t.find("pode sair") != std::string::npos;
    disco += t.find("disco") != std::string::npos;
    b.operador.textos.clear();
  }
  std::map<std::string, std::size_t> impressos;
  for (const auto& [fila, n] : antes) {
    EXPECT_EQ(cupsd.Pendentes(fila), "") << fila;
    impressos[fila] = cupsd.Capturados(fila, n + verdadeiros[fila]).size() - n;
    EXPECT_EQ(impressos[fila], verdadeiros[fila]) << fila;
  }
  EXPECT_EQ(talvez, 0u);
  EXPECT_EQ(disco, 0u);
  std::printf(
      "soak de %lld s: %zu chamadas, %zu conexões quebradas, %zu+%zu True, %zu+%zu False, "
      "%zu+%zu documentos impressos\n",
      static_cast<long long>(duracao.count()), chamadas, quebradas, verdadeiros["ImpCheque"],
      verdadeiros["ImpChq"], falsos["ImpCheque"], falsos["ImpChq"], impressos["ImpCheque"],
      impressos["ImpChq"]);
  for (const auto& [texto, n] : motivos) std::printf("  %zu x %s\n", n, texto.c_str());
}

}  // namespace
}  // namespace quorvelt::falhas
