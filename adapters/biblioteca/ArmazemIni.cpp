#include "adapters/biblioteca/ArmazemIni.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Ini.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using namespace std::chrono_literals;

// A lock held with no save landing for this long is held elsewhere (another program, a saver
// that hung): the save gives up. While other savers' saves keep landing the wait goes on, up to
// kEsperaTravaMaxima, so a queue of savers on a slow disk is not mistaken for one.
constexpr auto kEsperaTrava = 3s;
constexpr auto kEsperaTravaMaxima = 30s;
// A store this large is no settings file.
constexpr off_t kMaior = 64 << 20;

// What a path holds: the text of a regular file, nothing (no file yet), or the reason it
// cannot be a store. Anything but a regular file is refused before it is opened, so a FIFO or
// a device never holds the program.
struct Lido {
  bool existe = false;
  struct stat st {};
  std::string texto, motivo;
};

std::string Motivo(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "é uma pasta, não um arquivo";
  if (!S_ISREG(st.st_mode)) return "não é um arquivo comum";
  if (st.st_size > kMaior) return "grande demais para um arquivo de configurações";
  return {};
}

Lido LeConteudo(const std::string& caminho) {
  Lido l;
  if (stat(caminho.c_str(), &l.st) != 0) {
    if (errno != ENOENT) l.motivo = std::strerror(errno);
    return l;
  }
  if (l.motivo = Motivo(l.st); !l.motivo.empty()) return l;
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) l.motivo = std::strerror(errno);
    return l;
  }
  // The path may have changed between the look and the opening.
  if (fstat(fd, &l.st) != 0 || !(l.motivo = Motivo(l.st)).empty()) {
    if (l.motivo.empty()) l.motivo = std::strerror(errno);
    close(fd);
    return l;
  }
  l.existe = true;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) l.motivo = std::strerror(errno);
    if (n <= 0) break;
    l.texto.append(buf, static_cast<std::size_t>(n));
    if (l.texto.size() > static_cast<std::size_t>(kMaior)) {
      l.motivo = "grande demais para um arquivo de configurações";
      break;
    }
  }
  close(fd);
  return l;
}

std::string Pasta(const std::string& caminho) {
  const std::size_t barra = caminho.rfind('/');
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : caminho.substr(0, barra);
}

// The file a chain of symbolic links ends at: there the lock is taken and the new file
// written, so every path to the store shares one lock and the links stay links.
std::string Real(std::string caminho) {
  for (int i = 0; i < 40; ++i) {
    struct stat st {};
    if (lstat(caminho.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char alvo[PATH_MAX];
    const ssize_t n = readlink(caminho.c_str(), alvo, sizeof alvo);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof alvo)) break;
    const std::string a(alvo, static_cast<std::size_t>(n));
    caminho = a[0] == '/' ? a : Pasta(caminho) + "/" + a;
  }
  return caminho;
}

// One saver at a time per directory, across processes; a bounded wait. The wait blocks in the
// kernel on a thread of its own, so a saver is woken the moment the lock is free instead of
// losing it, poll after poll, to savers that came later; past the bound that thread lets go of
// the lock as soon as it gets it.
class Trava {
 public:
  Trava(const std::string& pasta, const std::string& arquivo) {
    const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      motivo_ = std::strerror(errno);
      return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      motivo_ = std::strerror(errno);
      close(fd);
      return;
    }
    auto espera = std::make_shared<Espera>();
    try {
      std::thread([espera, fd] {
        int r;
        do {
          r = flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        const int err = r == 0 ? 0 : errno;
        std::lock_guard<std::mutex> l(espera->m);
        if (espera->desistiu) {
          close(fd);
          return;
        }
        espera->erro = err;
        espera->pronta = true;
        espera->cv.notify_one();
      }).detach();
    } catch (const std::system_error&) {
      close(fd);
      motivo_ = "o arquivo está em uso por outro programa";
      return;
    }
    std::unique_lock<std::mutex> l(espera->m);
    const auto inicio = std::chrono::steady_clock::now();
    auto ultimoAvanco = inicio;
    Marca marca = MarcaDe(arquivo);
    while (!espera->cv.wait_for(l, 100ms, [&] { return espera->pronta; })) {
      const auto agora = std::chrono::steady_clock::now();
      if (const Marca m = MarcaDe(arquivo); m != marca) {
        marca = m;
        ultimoAvanco = agora;
      }
      if (agora - ultimoAvanco >= kEsperaTrava || agora - inicio >= kEsperaTravaMaxima) {
        espera->desistiu = true;
        motivo_ = "o arquivo está em uso por outro programa";
        return;
      }
    }
    if (espera->erro != 0) {
      motivo_ = std::strerror(espera->erro);
      close(fd);
      return;
    }
    fd_ = fd;
  }
  ~Trava() {
    if (fd_ >= 0) close(fd_);
  }
  Trava(const Trava&) = delete;
  Trava& operator=(const Trava&) = delete;
  const std::string& motivo() const { return motivo_; }

 private:
  // What changes each time a save lands: the file is replaced by a new one.
  struct Marca {
    ino_t ino = 0;
    std::int64_t segundos = 0, nanos = 0;
    bool operator==(const Marca&) const = default;
  };
  static Marca MarcaDe(const std::string& arquivo) {
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) != 0) return {};
    return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  }
  struct Espera {
    std::mutex m;
    std::condition_variable cv;
    bool pronta = false, desistiu = false;
    int erro = 0;
  };
  int fd_ = -1;
  std::string motivo_;
};

// Writes `texto` to a new file beside `real` and renames it over `real`. The store keeps its
// owner, group and mode (a new one gets the process's usual mode). Returns the failure's
// reason, or "" when the file was replaced.
std::string Substitui(const std::string& real, const std::string& texto, const Lido& antes) {
  static std::atomic<unsigned> contador{0};
  std::string temp;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 100; ++tentativa) {
    const auto marca = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    temp = real + "." + std::to_string(getpid()) + "-" + std::to_string(contador++) + "-" +
           std::to_string(marca % 1000000);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::strerror(errno);
  int erro = 0;
  if (antes.existe) {
    // Only root can hand a file to another user; any other saver owns what it writes.
    if ((antes.st.st_uid != geteuid() || antes.st.st_gid != getegid()) &&
        fchown(fd, antes.st.st_uid, antes.st.st_gid) != 0 && errno != EPERM) {
      erro = errno;
    }
    if (!erro && fchmod(fd, antes.st.st_mode & 07777) != 0) erro = errno;
  }
  for (std::size_t feito = 0; !erro && feito < texto.size();) {
    const ssize_t n = write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      erro = n < 0 ? errno : ENOSPC;
      break;
    }
    feito += static_cast<std::size_t>(n);
  }
  if (!erro && fdatasync(fd) != 0) erro = errno;
  if (close(fd) != 0 && !erro) erro = errno;
  if (!erro && rename(temp.c_str(), real.c_str()) != 0) erro = errno;
  if (erro) {
    unlink(temp.c_str());
    return std::strerror(erro);
  }
  return {};
}

}  // namespace

ArmazemIni::ArmazemIni(const std::string& arquivo) : arquivo_(arquivo) {
  if (arquivo_.empty()) {
    if (const char* env = std::getenv("QUORVELT_CONFIG"); env && *env) arquivo_ = env;
  }
  if (arquivo_.empty()) {
    arquivo_ =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
        "/Quorvelt/Quorvelt.ini";
  }
}

std::string ArmazemIni::Le(const std::string& secao, const std::string& chave,
                           const std::string& padrao) {
  const Lido l = LeConteudo(arquivo_);
  problema_ = l.motivo;
  const ini::Documento doc(l.texto);
  const std::string* valor = doc.Valor(ini::Completa(secao, chave));
  return valor ? *valor : padrao;
}

void ArmazemIni::Grava(const std::string& secao, const std::string& chave,
                       const std::string& valor) {
  GravaLote({{secao, chave, valor}});
}

void ArmazemIni::GravaLote(const std::vector<Entrada>& lote) {
  std::vector<std::pair<std::string, std::string>> novos;
  for (const Entrada& e : lote)
    novos.emplace_back(ini::Completa(e.secao, e.chave), utf8::Valido(e.valor));
  const auto aplica = [&](ini::Documento& doc) {
    bool mudou = false;
    for (const auto& [k, v] : novos) mudou = doc.Aplica(k, v) || mudou;
    return mudou;
  };
  const auto falhou = [&](const std::string& motivo) {
    throw Falha(erro::kArmazem,
                erro::Mensagem(erro::kArmazem) + ": " + arquivo_ + " (" + motivo + ")");
  };
  // The usual start-up finds every value stored already: no lock, no write. A path that can
  // hold no store is refused before any waiting.
  {
    const Lido l = LeConteudo(arquivo_);
    if (!l.motivo.empty()) falhou(l.motivo);
    ini::Documento doc(l.texto);
    if (!aplica(doc)) return;
  }
  const std::string real = Real(arquivo_);
  const std::string pasta = Pasta(real);
  std::error_code ec;
  std::filesystem::create_directories(pasta, ec);
  Trava trava(pasta, real);
  if (!trava.motivo().empty()) falhou(trava.motivo());
  // Under the lock, from what the others saved: their keys stay.
  const Lido l = LeConteudo(real);
  if (!l.motivo.empty()) falhou(l.motivo);
  ini::Documento doc(l.texto);
  if (!aplica(doc)) return;
  if (const std::string motivo = Substitui(real, doc.Texto(), l); !motivo.empty()) falhou(motivo);
}

std::vector<std::pair<std::string, std::string>> ArmazemIni::Tudo() {
  const Lido l = LeConteudo(arquivo_);
  problema_ = l.motivo;
  return ini::Documento(l.texto).Tudo();
}

std::string ArmazemIni::Arquivo() const {
  return arquivo_;
}

}  // namespace quorvelt
