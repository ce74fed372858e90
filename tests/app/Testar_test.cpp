// modprint testar end to end: the real program, its store file mapping the ports to
// pseudo-terminals, nobody at the counter (no display, no terminal).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "devices/TestePortas.h"
#include "platform/Erros.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;

using Pty = LeitorPty;

struct Resultado {
  int status = -1;
  std::string erros;
};

// Runs `modprint testar` with the given store; stops it by its id if it outlives the bound.
Resultado Testar(const fs::path& config) {
  const fs::path saida = config.parent_path() / "stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    const int nulo = open("/dev/null", O_RDONLY);
    const int err = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(nulo, 0);
    dup2(err, 1);
    dup2(err, 2);
    setenv("QUORVELT_CONFIG", config.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(QUORVELT_BUILD_DIR "/modprint", "modprint", "testar", static_cast<char*>(nullptr));
    _exit(127);
  }
  Resultado r;
  int st = 0;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limite) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "modprint testar não terminou";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream f(saida);
  std::stringstream ss;
  ss << f.rdbuf();
  r.erros = ss.str();
  return r;
}

class VerboTestar : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quorvelt-testar-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Config(const std::vector<std::string>& portas) {
    std::ofstream f(dir / "config.ini");
    f << "[Salao]\nFlaCaixinha=N\n[Impressora]\nComm=\"9600,n,8,1\"\n[Portas]\n";
    for (std::size_t i = 0; i < portas.size(); ++i) f << "COM" << i + 1 << "=" << portas[i] << "\n";
    return dir / "config.ini";
  }
};

TEST_F(VerboTestar, QuatroPortasRecebemOTextoESaida0) {
  Pty p[4];
  const auto r = Testar(Config({p[0].Caminho(), p[1].Caminho(), p[2].Caminho(), p[3].Caminho()}));
  EXPECT_EQ(r.status, 0) << r.erros;
  for (auto& pty : p) EXPECT_EQ(pty.Le(42), TextoTeste());
  EXPECT_EQ(r.erros,
            "Tecle OK para testar a porta : 1\nTecle OK para testar a porta : 2\n"
            "Tecle OK para testar a porta : 3\nTecle OK para testar a porta : 4\n");
}

TEST_F(VerboTestar, PortaAusenteMostraAMensagemESaida1) {
  Pty p[3];
  const auto r =
      Testar(Config({p[0].Caminho(), p[1].Caminho(), "/dev/nao-existe/ttyQ3", p[2].Caminho()}));
  EXPECT_EQ(r.status, 1) << r.erros;
  for (auto& pty : p) EXPECT_EQ(pty.Le(42), TextoTeste());
  // The box carries the standard message; the line after it names the device that failed.
  EXPECT_NE(
      r.erros.find("Tecle OK para testar a porta : 3\n" + erro::Mensagem(erro::kPortaInexistente) +
                   "\nmodprint testar: COM3: " + erro::Mensagem(erro::kPortaInexistente) +
                   " (/dev/nao-existe/ttyQ3: o dispositivo não existe)\n"
                   "Tecle OK para testar a porta : 4\n"),
      std::string::npos)
      << r.erros;
}

}  // namespace
}  // namespace quorvelt
