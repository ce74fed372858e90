#pragma once
// ser2net on loopback with a configuration of its own: one connection per device (a pty), each
// on a loopback port of its own, raw TCP or with the Telnet COM-PORT-OPTION; stopped by its
// process id.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/Ouvinte.h"
#include "tests/fakes/Processo.h"

namespace quorvelt::teste {

using namespace std::chrono_literals;
using fakes::DirTemp;

inline bool Ser2netInstalado() {
  return access("/usr/sbin/ser2net", X_OK) == 0 || access("/usr/bin/ser2net", X_OK) == 0;
}

// Whether something listens on 127.0.0.1:porta.
inline bool Escutando(std::uint16_t porta) {
  std::ifstream f("/proc/net/tcp");
  char alvo[32];
  std::snprintf(alvo, sizeof alvo, "0100007F:%04X", porta);
  for (std::string linha; std::getline(f, linha);) {
    std::istringstream campos(linha);
    std::string n, local, remoto, estado;
    campos >> n >> local >> remoto >> estado;
    if (local == alvo && estado == "0A") return true;
  }
  return false;
}

// ser2net with its own configuration: one connection per pty, each on a loopback port of its
// own; stopped by its process id.
class Ser2net {
 public:
  struct Linha {
    std::string dispositivo;
    bool rfc2217;
  };
  Ser2net(const DirTemp& dir, const std::vector<Linha>& linhas) {
    std::ofstream cfg(dir / "ser2net.yaml");
    cfg << "%YAML 1.1\n---\n";
    for (std::size_t i = 0; i < linhas.size(); ++i) {
      portas.push_back(fakes::PortaLivre());
      cfg << "connection: &linha" << i << "\n  accepter: "
          << (linhas[i].rfc2217 ? "telnet(rfc2217),tcp,127.0.0.1," : "tcp,127.0.0.1,")
          << portas.back() << "\n  connector: serialdev," << linhas[i].dispositivo
          << ",115200n81,local\n";
    }
    cfg.close();
    const std::string config = dir / "ser2net.yaml", pid = dir / "ser2net.pid",
                      log = dir / "ser2net.log";
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "r", stdin);
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      for (const char* p : {"/usr/sbin/ser2net", "/usr/bin/ser2net"})
        execl(p, "ser2net", "-n", "-c", config.c_str(), "-P", pid.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto ate = std::chrono::steady_clock::now() + 10s;
    for (bool todas = false; !todas && std::chrono::steady_clock::now() < ate;) {
      todas = true;
      for (const auto p : portas) todas = todas && Escutando(p);
      if (!todas) std::this_thread::sleep_for(10ms);
    }
    for (const auto p : portas) {
      if (!Escutando(p))
        ADD_FAILURE() << "ser2net não escuta em " << p << ": " << fakes::LeArquivo(log);
    }
  }
  ~Ser2net() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int st = 0;
    const auto ate = std::chrono::steady_clock::now() + 3s;
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > ate) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  std::string Endereco(std::size_t i, const char* esquema) const {
    return std::string(esquema) + "://127.0.0.1:" + std::to_string(portas[i]);
  }
  std::vector<std::uint16_t> portas;

 private:
  pid_t pid_ = -1;
};

}  // namespace quorvelt::teste
