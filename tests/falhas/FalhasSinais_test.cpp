// The command line killed in the middle of a tip-slip batch, at the moment the finished batch
// lies in the printer folder under its hidden temporary name: SIGTERM, SIGINT and SIGHUP leave
// no temporary behind and no document either, and the program ends by that same signal. And
// killed while the batch goes out on a serial line: the line is put back as it was found.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt::falhas {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBuild = QUORVELT_BUILD_DIR;

std::vector<std::string> Conteudo(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

struct Caso {
  const char* nome;
  int sinal;
  // Where the program stops to be killed: at the link of the whole temporary to its number,
  // or right after the temporary was created.
  const char* ponto = "QUORVELT_AVISO_NO_LINK";
};

void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.nome;
}

class MortoNoMeioDoLote : public testing::TestWithParam<Caso> {};

TEST_P(MortoNoMeioDoLote, NenhumTemporarioFicaESaiPeloSinal) {
  const Caso& c = GetParam();
  fakes::DirTemp dir;
  const fs::path impressoras = fs::path(dir.path()) / "impressoras";
  const fs::path impCheque = impressoras / "ImpCheque";
  fs::create_directories(impCheque);
  fakes::GravaArquivo((impCheque / "raw").string(), "");
  fakes::GravaArquivo((impressoras / "default").string(), "ImpCheque\n");
  const std::string ini = dir / "q.ini";
  fakes::GravaArquivo(ini,
                      "[Salao]\nFlaCaixinha=S\n[Impressora]\nCaixinha=1\n[Sistema]\n"
                      "Impressoras=" +
                          impressoras.string() + "\n");
  const std::string aviso = dir / "aviso";

  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QUORVELT_CONFIG", ini.c_str(), 1);
    setenv(c.ponto, aviso.c_str(), 1);
    setenv("LD_PRELOAD", QUORVELT_PARA_NO_LINK, 1);
    // A sanitized program wants its runtime first; the preloaded library is only a hook.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::string programa = kBuild + "/modprint";
    execl(programa.c_str(), programa.c_str(), "caixinha", "Salão", "1", "10", "Ana", "Salão", "2",
          "20", "Bia", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);

  // Until the batch's document waits, whole, under its temporary name (bounded: the program
  // gets there at once).
  std::string temporario;
  for (int i = 0; i < 600 && temporario.empty(); ++i) {
    std::error_code ec;
    if (fs::file_size(aviso, ec) > 0 && !ec) temporario = fakes::LeArquivo(aviso);
    if (temporario.empty()) std::this_thread::sleep_for(50ms);
  }
  if (temporario.empty()) kill(pid, SIGKILL);
  ASSERT_FALSE(temporario.empty()) << "o programa não chegou ao fim do lote";
  EXPECT_TRUE(fs::exists(temporario));
  EXPECT_EQ(fs::path(temporario).parent_path(), impCheque);

  ASSERT_EQ(kill(pid, c.sinal), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), c.sinal) << strsignal(WTERMSIG(status));
  }
  EXPECT_FALSE(fs::exists(temporario));
  EXPECT_EQ(Conteudo(impCheque), std::vector<std::string>{"raw"});
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, MortoNoMeioDoLote,
    testing::Values(Caso{"Sigterm", SIGTERM}, Caso{"Sigint", SIGINT}, Caso{"Sighup", SIGHUP},
                    Caso{"SigtermAoCriar", SIGTERM, "QUORVELT_AVISO_NA_CRIACAO"}),
    [](const auto& i) { return std::string(i.param.nome); });

// Everything of a line's settings that a program may change, in one comparable text.
std::string Descreve(const termios& t) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "velocidade %u/%u iflag %#o oflag %#o cflag %#o lflag %#o cc",
                static_cast<unsigned>(cfgetispeed(&t)), static_cast<unsigned>(cfgetospeed(&t)),
                t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
  std::string r = buf;
  for (const cc_t c : t.c_cc) r += " " + std::to_string(c);
  return r;
}

// The status of the child `pid` once it ended, or -1 when it did not end within `limite` (then
// it is killed and reaped).
int Espera(pid_t pid, std::chrono::seconds limite) {
  int status = 0;
  for (const auto ate = std::chrono::steady_clock::now() + limite;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > ate) break;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Starts `args` with this process's environment, `trocas` ("NOME=valor") put in place of the
// same names; DISPLAY and WAYLAND_DISPLAY are left out. Everything the child needs is made
// before the fork: the printer's reading thread runs meanwhile.
pid_t Lanca(std::vector<std::string> args, std::vector<std::string> trocas) {
  const auto trocada = [&](const std::string& v) {
    for (const std::string& t : trocas) {
      if (v.compare(0, t.find('=') + 1, t, 0, t.find('=') + 1) == 0) return true;
    }
    return v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0;
  };
  for (char** e = environ; *e; ++e) {
    if (!trocada(*e)) trocas.push_back(*e);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : trocas) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the port's own opening of the device: none of this process's descriptors.
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// COM1 is a serial slip printer that another program left at 1200 baud, echoing, in canonical
// mode, with its input and output translations on; the store says 9600,n,8,1. A printer folder
// is installed too: whatever the program may keep there while it prints must go with it.
class LinhaDeOutroPrograma {
 public:
  explicit LinhaDeOutroPrograma(OpcoesLeitorPty opcoes) : impressora(opcoes) {
    termios t = impressora.Linha();
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    impressora.DefineLinha(t);
    antes = impressora.Linha();  // as the device keeps it
    fs::create_directories(bobina);
    fakes::GravaArquivo((bobina / "raw").string(), "");
    fakes::GravaArquivo((impressoras / "default").string(), "Bobina\n");
    fakes::GravaArquivo(ini,
                        "[Salao]\nFlaCaixinha=S\nSerial=1\n[Impressora]\nCaixinha=0\n"
                        "Comm=9600,n,8,1\n[Portas]\nCOM1=" +
                            impressora.Caminho() +
                            "\n[Sistema]\nImpressoras=" + impressoras.string() + "\n");
  }
  // `modprint caixinha` with `slips` slips.
  pid_t Caixinhas(int slips, std::vector<std::string> trocas = {}) {
    std::vector<std::string> args{kBuild + "/modprint", "caixinha"};
    for (int i = 1; i <= slips; ++i) {
      args.insert(args.end(), {"Salão Bela", std::to_string(i), "12.50", "Ana"});
    }
    trocas.insert(trocas.end(), {"QUORVELT_CONFIG=" + ini, "TZ=UTC"});
    return Lanca(std::move(args), std::move(trocas));
  }
  // The program changed the line: raw, at 9600.
  void ConfereCru() const {
    const termios t = impressora.Linha();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
  // Killed by `sinal`, it ended by it and left the line and the printer folder as they were.
  void MataEConfere(pid_t pid, int sinal) {
    ASSERT_EQ(kill(pid, sinal), 0);
    const int status = Espera(pid, 20s);
    ASSERT_NE(status, -1) << "o programa não terminou depois do sinal";
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sinal) << strsignal(WTERMSIG(status));
    }
    EXPECT_EQ(Descreve(impressora.Linha()), Descreve(antes));
    EXPECT_EQ(Conteudo(bobina), std::vector<std::string>{"raw"});
    EXPECT_EQ(Conteudo(impressoras), (std::vector<std::string>{"Bobina", "default"}));
  }

  fakes::DirTemp dir;
  LeitorPty impressora;
  termios antes{};
  const fs::path impressoras = fs::path(dir.path()) / "impressoras";
  const fs::path bobina = impressoras / "Bobina";
  const std::string ini = dir / "q.ini";
};

class MortoComALinhaSerial : public testing::TestWithParam<Caso> {};

// The batch is long and the printer takes it at its line's pace, so the program is killed with
// its bytes still flowing on the line it set raw at 9600.
TEST_P(MortoComALinhaSerial, ALinhaVoltaComoEstavaESaiPeloSinal) {
  LinhaDeOutroPrograma linha(OpcoesLeitorPty().Ritmo(960));
  ASSERT_EQ(cfgetospeed(&linha.antes), static_cast<speed_t>(B1200));
  const pid_t pid = linha.Caixinhas(200);
  ASSERT_GT(pid, 0);
  const std::string primeiros = linha.impressora.Recebido(1, 0ms, 20s);
  int status = 0;
  const pid_t acabou = waitpid(pid, &status, WNOHANG);
  if (primeiros.empty() || acabou != 0) {
    if (acabou == 0) Espera(pid, 0s);
    FAIL() << "o lote não chegou à linha ou já acabou (status " << status << ")";
  }
  linha.ConfereCru();
  linha.MataEConfere(pid, GetParam().sinal);
}

INSTANTIATE_TEST_SUITE_P(Falhas, MortoComALinhaSerial,
                         testing::Values(Caso{"Sigterm", SIGTERM}, Caso{"Sigint", SIGINT},
                                         Caso{"Sighup", SIGHUP}),
                         [](const auto& i) { return std::string(i.param.nome); });

// Killed while the port closes after a whole batch, at the very call that puts the line back
// and before it takes effect: the line is still the program's to put back, and it does.
TEST(MortoAoFecharALinha, ALinhaVoltaComoEstava) {
  LinhaDeOutroPrograma linha(OpcoesLeitorPty{});
  const std::string aviso = linha.dir / "aviso";
  const pid_t pid = linha.Caixinhas(
      2, {"QUORVELT_LINHA_PARADA=" + linha.impressora.Caminho(), "QUORVELT_AVISO_NA_LINHA=" + aviso,
          std::string("LD_PRELOAD=") + QUORVELT_PARA_NA_LINHA,
          // A sanitized program wants its runtime first; the preloaded library is only a hook.
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  ASSERT_GT(pid, 0);
  bool parada = false;
  for (int i = 0; i < 600 && !parada; ++i) {
    std::error_code ec;
    parada = fs::file_size(aviso, ec) > 0 && !ec;
    if (!parada) std::this_thread::sleep_for(50ms);
  }
  if (!parada) Espera(pid, 0s);
  ASSERT_TRUE(parada) << "o programa não chegou a devolver a linha";
  EXPECT_NE(linha.impressora.Recebido(1, 0ms, 5s), "");
  linha.ConfereCru();
  linha.MataEConfere(pid, SIGTERM);
}

}  // namespace
}  // namespace quorvelt::falhas
