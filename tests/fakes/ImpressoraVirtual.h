#pragma once
// `modprint virtual PASTA --tcp 127.0.0.1:0` in the background, as a test's printer on the
// network: its output in a file beside the folder, its port read from what it says, stopped by
// its id.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/fakes/Processo.h"

namespace quorvelt::fakes {

class ImpressoraVirtual {
 public:
  explicit ImpressoraVirtual(const std::filesystem::path& pasta)
      : saida_(pasta.string() + ".saida") {
    std::filesystem::create_directories(pasta);
    pid_ = fork();
    if (pid_ == 0) {
      const int nulo = open("/dev/null", O_RDONLY);
      const int out = open(saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(nulo, 0);
      dup2(out, 1);
      dup2(out, 2);
      execl(QUORVELT_BUILD_DIR "/modprint", "modprint", "virtual", pasta.c_str(), "--tcp",
            "127.0.0.1:0", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000 && porta_ == 0; ++i) {
      porta_ = PortaDita(Saida());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ImpressoraVirtual() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ImpressoraVirtual(const ImpressoraVirtual&) = delete;
  ImpressoraVirtual& operator=(const ImpressoraVirtual&) = delete;

  int Porta() const { return porta_; }  // 0 while it has not said where it listens
  std::string Endereco() const {
    return porta_ ? "socket://127.0.0.1:" + std::to_string(porta_) : std::string();
  }
  std::string Saida() const { return LeArquivo(saida_); }
  // Stops it as a technician would, and gives its exit status.
  int Para() {
    kill(pid_, SIGTERM);
    int st = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  // The port of the first "socket://127.0.0.1:PORT" in `texto`, or 0.
  static int PortaDita(const std::string& texto) {
    const std::string marca = "socket://127.0.0.1:";
    const auto i = texto.find(marca);
    if (i == std::string::npos) return 0;
    int porta = 0;
    for (std::size_t k = i + marca.size();
         k < texto.size() && std::isdigit(static_cast<unsigned char>(texto[k])) && porta < 65536;
         ++k)
      porta = porta * 10 + (texto[k] - '0');
    return porta < 65536 ? porta : 0;
  }

  std::string saida_;
  pid_t pid_ = -1;
  int porta_ = 0;
};

}  // namespace quorvelt::fakes
