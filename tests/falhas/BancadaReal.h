#pragma once
// The bench of the fault tests: a ModPrint on the real adapters (termios serial ports, the
// printer service, the parallel port, the settings store file) with a recording operator, a
// fixed clock and locale, and a pseudo-terminal (LeitorPty) playing the serial printer.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ports/PortaCom.h"
#include "adapters/store/ArmazemIni.h"
#include "adapters/system/Fabricas.h"
#include "control/ModPrint.h"
#include "tests/fakes/Fakes.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt::falhas {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A port that runs `depois(n)` after its n-th Output, in front of the real adapter: the moment
// a test pulls the cable in the middle of a check.
class Gancho : public PortaSerial {
 public:
  Gancho(std::unique_ptr<PortaSerial> p, std::function<void(int)>& depois)
      : p_(std::move(p)), depois_(depois) {}
  void Settings(const std::string& t) override { p_->Settings(t); }
  void CommPort(std::int16_t n) override { p_->CommPort(n); }
  void PortOpen(bool a) override { p_->PortOpen(a); }
  bool PortOpen() const override { return p_->PortOpen(); }
  void Output(const std::string& t) override {
    p_->Output(t);
    if (depois_) depois_(++saidas_);
  }
  int OutBufferSize() override { return p_->OutBufferSize(); }
  int OutBufferCount() override { return p_->OutBufferCount(); }
  void AguardaSaida(std::chrono::milliseconds m) override { p_->AguardaSaida(m); }
  double BytesPorSegundo() const override { return p_->BytesPorSegundo(); }
  std::optional<std::chrono::milliseconds> LimiteSemProgresso() const override {
    return p_->LimiteSemProgresso();
  }
  std::string Dispositivo() const override { return p_->Dispositivo(); }
  std::optional<std::string> Pergunta(std::string_view pedido, std::size_t maximo,
                                      std::chrono::milliseconds prazo) override {
    return p_->Pergunta(pedido, maximo, prazo);
  }

 private:
  std::unique_ptr<PortaSerial> p_;
  std::function<void(int)>& depois_;
  int saidas_ = 0;
};

// Open descriptors of this process on pseudo-terminal slaves: a port left open shows here.
inline int DescritoresPts() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      char alvo[512] = {};
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      if (readlink(link.c_str(), alvo, sizeof alvo - 1) > 0 &&
          std::strncmp(alvo, "/dev/pts/", 9) == 0) {
        ++n;
      }
    }
    closedir(d);
  }
  return n;
}

// The immutable flag, which stops root too; cleared again when the test ends.
class Imutavel {
 public:
  explicit Imutavel(const std::string& caminho) : caminho_(caminho) { ok_ = Muda(true); }
  ~Imutavel() {
    if (ok_) Muda(false);
  }
  bool ok() const { return ok_; }

 private:
  bool Muda(bool ligar) {
    const int fd = open(caminho_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = ligar ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
  }
  std::string caminho_;
  bool ok_ = false;
};

// Files this process writes cannot grow past `bytes` while it lives: a disk that fills up in
// the middle of a document, for root too.
class LimiteArquivo {
 public:
  explicit LimiteArquivo(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &antes_);
    sinal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = antes_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~LimiteArquivo() {
    setrlimit(RLIMIT_FSIZE, &antes_);
    std::signal(SIGXFSZ, sinal_);
  }
  LimiteArquivo(const LimiteArquivo&) = delete;
  LimiteArquivo& operator=(const LimiteArquivo&) = delete;

 private:
  rlimit antes_{};
  void (*sinal_)(int) = SIG_DFL;
};

// The salon's own user, not root: the tests run as root and give up their rights for the
// process under test.
inline constexpr uid_t kUsuarioComum = 65534;

// Whether this test can run a program as kUsuarioComum.
inline bool TrocaDeUsuario() {
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

// build/modprint run as `uid` (its group alike, no other groups).
inline fakes::Saida ModprintComo(uid_t uid, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) {
  std::vector<std::string> a{"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                             "--regid=" + std::to_string(uid), "--clear-groups",
                             std::string(QUORVELT_BUILD_DIR) + "/modprint"};
  a.insert(a.end(), args.begin(), args.end());
  return fakes::Roda(a, env);
}

// The real platform around a store file of its own. COM1 is a link that a test points at the
// printer of the moment, as a USB adapter plugged back in comes up under the same name.
struct BancadaReal {
  // How long a serial line may stand still before a send or a close gives up.
  static constexpr std::chrono::milliseconds kSemProgresso{300};

  fakes::DirTemp dir;
  std::string arquivo = dir / "quorvelt.ini";
  std::string com1 = dir / "COM1";
  ArmazemIni armazem{arquivo};
  std::unique_ptr<ServicoImpressao> impressoras;
  std::unique_ptr<PortaParalela> paralela;
  fakes::FakeOperador operador;
  fakes::FakeEventos eventos;
  fakes::FakeCursor cursor;
  fakes::FakeRelogio relogio;
  fakes::FakeLocalidade localidade;
  fakes::FakeDialogo dialogo;
  std::function<void(int)> aposOutput;
  std::unique_ptr<Plataforma> plataforma;

  // `valores`: store keys as "Secao/Chave" and their texts, written before start-up.
  explicit BancadaReal(std::initializer_list<std::pair<std::string, std::string>> valores = {}) {
    armazem.Grava("Salao", "FlaCaixinha", "S");
    armazem.Grava("Portas", "COM1", com1);
    for (const auto& [k, v] : valores) {
      const auto barra = k.find('/');
      armazem.Grava(k.substr(0, barra), k.substr(barra + 1), v);
    }
    impressoras = NovoServicoImpressao(armazem);
    paralela = NovaPortaParalela(armazem);
    plataforma = std::make_unique<Plataforma>(
        Plataforma{armazem, *impressoras, *paralela, operador, eventos, cursor, relogio, localidade,
                   dialogo, [this] {
                     return std::make_unique<Gancho>(
                         std::make_unique<PortaCom>(armazem, kSemProgresso), aposOutput);
                   }});
  }
  // COM1 is now the device at `caminho`.
  void Liga(const std::string& caminho) {
    std::error_code ec;
    std::filesystem::remove(com1, ec);
    std::filesystem::create_symlink(caminho, com1);
  }
};

}  // namespace quorvelt::falhas
