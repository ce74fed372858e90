#pragma once
// `modprint virtual PASTA --tcp 127.0.0.1:0` in the background, as a test's printer on the
// network: its output in a file beside the folder, its port read from what it says, stopped by
// its id.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Processo.h"

namespace quorvelt::fakes {

class ImpressoraVirtual {
 public:
  // `mais` goes after the address (--conexoes N, --ocioso S); `descritores`, when given, is the
  // most files the printer may hold open.
  explicit ImpressoraVirtual(const std::filesystem::path& pasta,
                             const std::vector<std::string>& mais = {}, int descritores = 0)
      : saida_(pasta.string() + ".saida") {
    std::filesystem::create_directories(pasta);
    std::vector<std::string> args{"modprint", "virtual", pasta.string(), "--tcp", "127.0.0.1:0"};
    args.insert(args.end(), mais.begin(), mais.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (descritores > 0) {
        const rlimit r{static_cast<rlim_t>(descritores), static_cast<rlim_t>(descritores)};
        setrlimit(RLIMIT_NOFILE, &r);
      }
      const int nulo = open("/dev/null", O_RDONLY);
      const int out = open(saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(nulo, 0);
      dup2(out, 1);
      dup2(out, 2);
      execv(QUORVELT_BUILD_DIR "/modprint", argv.data());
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
  // Kills it outright, as a power cut would.
  void Mata() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The processor time it has used so far, in seconds (user and system).
  double Processador() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string linha;
    std::getline(f, linha);
    const auto fim = linha.rfind(')');
    if (fim == std::string::npos) return 0;
    std::istringstream campos(linha.substr(fim + 2));
    std::string c;
    double utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && campos >> c; ++i) {
      if (i == 14) utime = std::stod(c);
      if (i == 15) stime = std::stod(c);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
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
