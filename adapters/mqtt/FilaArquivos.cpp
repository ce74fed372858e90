// The agent's spool: one file a job as it arrived (NNNNNNNNNNNN.msg) and, once it ran, its
// result beside it (.res), until the broker took the result. Each file is written whole under a
// temporary name, flushed to the disk and renamed, so a kill or a power cut leaves either the
// file or nothing. The folder is locked for the life of the agent: two agents of one station on
// one machine would print each other's jobs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "adapters/mqtt/Mqtt.h"

namespace quorvelt::agente {

namespace {

std::string Erro(const std::string& oQue, const std::string& caminho) {
  return oQue + " " + caminho + ": " + std::strerror(errno);
}

bool CriaPastas(const std::string& pasta) {
  for (std::size_t i = 1; i <= pasta.size(); ++i) {
    if (i == pasta.size() || pasta[i] == '/') {
      const std::string parte = pasta.substr(0, i);
      if (::mkdir(parte.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

class FilaArquivos : public Fila {
 public:
  FilaArquivos(std::string pasta, int trava) : pasta_(std::move(pasta)), trava_(trava) {
    for (const auto n : Numeros()) proximo_ = std::max(proximo_, n + 1);
  }
  ~FilaArquivos() override { ::close(trava_); }

  std::uint64_t Guarda(const std::string& mensagem) override {
    std::lock_guard g(m_);
    const std::uint64_t n = proximo_++;
    Grava(Caminho(n, ".msg"), mensagem);
    return n;
  }

  void Resultado(std::uint64_t n, const std::string& resultado) override {
    std::lock_guard g(m_);
    Grava(Caminho(n, ".res"), resultado);
  }

  void Remove(std::uint64_t n) override {
    std::lock_guard g(m_);
    ::unlink(Caminho(n, ".res").c_str());
    ::unlink(Caminho(n, ".msg").c_str());
  }

  std::vector<Item> Pendentes() override {
    std::lock_guard g(m_);
    std::vector<Item> r;
    for (const auto n : Numeros()) {
      Item i;
      i.numero = n;
      if (!Le(Caminho(n, ".msg"), i.mensagem)) continue;
      std::string res;
      if (Le(Caminho(n, ".res"), res)) i.resultado = res;
      r.push_back(std::move(i));
    }
    return r;
  }

 private:
  std::string Caminho(std::uint64_t n, const char* fim) const {
    char nome[32];
    std::snprintf(nome, sizeof nome, "/%012llu", static_cast<unsigned long long>(n));
    return pasta_ + nome + fim;
  }

  std::vector<std::uint64_t> Numeros() const {
    std::vector<std::uint64_t> r;
    DIR* d = ::opendir(pasta_.c_str());
    if (!d) return r;
    while (const dirent* e = ::readdir(d)) {
      const std::string nome = e->d_name;
      if (nome.size() == 16 && nome.ends_with(".msg") &&
          std::all_of(nome.begin(), nome.begin() + 12,
                      [](char c) { return c >= '0' && c <= '9'; })) {
        r.push_back(std::stoull(nome.substr(0, 12)));
      }
    }
    ::closedir(d);
    std::sort(r.begin(), r.end());
    return r;
  }

  // A spool that cannot be written does not stop the job: the journal still keeps it from
  // printing twice; only a kill before its result loses the result.
  void Grava(const std::string& caminho, const std::string& texto) {
    const std::string temp = caminho + ".tmp";
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::size_t feito = 0;
    bool ok = true;
    while (feito < texto.size()) {
      const ssize_t k = ::write(fd, texto.data() + feito, texto.size() - feito);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        ok = false;
        break;
      }
      feito += static_cast<std::size_t>(k);
    }
    ok = ok && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), caminho.c_str()) != 0) ::unlink(temp.c_str());
  }

  static bool Le(const std::string& caminho, std::string& texto) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    texto.clear();
    char buf[8192];
    for (;;) {
      const ssize_t k = ::read(fd, buf, sizeof buf);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      texto.append(buf, static_cast<std::size_t>(k));
    }
    ::close(fd);
    return true;
  }

  std::string pasta_;
  int trava_;
  std::mutex m_;
  std::uint64_t proximo_ = 1;
};

}  // namespace

std::unique_ptr<Fila> AbreFilaArquivos(const std::string& pasta, std::string& erro) {
  if (!CriaPastas(pasta)) {
    erro = Erro("não foi possível criar a pasta", pasta);
    return nullptr;
  }
  ::chmod(pasta.c_str(), 0700);
  const std::string trava = pasta + "/trava";
  const int fd = ::open(trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    erro = Erro("não foi possível abrir", trava);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    erro = "outro agente desta estação já roda nesta máquina (" + trava + " travado)";
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FilaArquivos>(pasta, fd);
}

}  // namespace quorvelt::agente
