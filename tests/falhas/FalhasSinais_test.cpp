// The command line killed in the middle of a tip-slip batch, at the moment the finished batch
// lies in the printer folder under its hidden temporary name: SIGTERM, SIGINT and SIGHUP leave
// no temporary behind and no document either, and the program ends by that same signal.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Processo.h"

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
    setenv("QUORVELT_AVISO_NO_LINK", aviso.c_str(), 1);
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

INSTANTIATE_TEST_SUITE_P(Falhas, MortoNoMeioDoLote,
                         testing::Values(Caso{"Sigterm", SIGTERM}, Caso{"Sigint", SIGINT},
                                         Caso{"Sighup", SIGHUP}),
                         [](const auto& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace quorvelt::falhas
