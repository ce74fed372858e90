#include "adapters/store/ArmazemIni.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "adapters/system/Motivos.h"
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
    if (errno != ENOENT) l.motivo = motivos::DoArquivo(errno);
    return l;
  }
  if (l.motivo = Motivo(l.st); !l.motivo.empty()) return l;
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) l.motivo = motivos::DoArquivo(errno);
    return l;
  }
  // The path may have changed between the look and the opening.
  if (fstat(fd, &l.st) != 0 || !(l.motivo = Motivo(l.st)).empty()) {
    if (l.motivo.empty()) l.motivo = motivos::DoArquivo(errno);
    close(fd);
    return l;
  }
  l.existe = true;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) l.motivo = motivos::DoArquivo(errno);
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

// What changes each time a save lands: the file is replaced by a new one.
struct Marca {
  ino_t ino = 0;
  std::int64_t segundos = 0, nanos = 0;
  bool operator==(const Marca&) const = default;
};

Marca MarcaDe(const std::string& arquivo) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// This process's side of one directory's lock. At most one thread of the process waits in the
// kernel for it: a save that gave up leaves that thread waiting, and the next save of the
// process waits on the same thread instead of starting another. The thread hands the lock to
// a save still waiting, or lets it go at once when none is.
struct Vez {
  std::mutex m;
  std::condition_variable cv;
  bool comTrava = false;   // a save of this process holds the lock
  bool esperando = false;  // a thread waits in the kernel for it
  int fdPronto = -1;       // the lock that thread got, for the first save that takes it
  int interessados = 0;    // saves waiting for it now
};

Vez& VezDe(const std::string& pasta) {
  static std::mutex m;
  // Never destroyed: a waiting thread may outlive the last save.
  static auto* vezes = new std::map<std::string, std::unique_ptr<Vez>>;
  std::lock_guard<std::mutex> g(m);
  std::unique_ptr<Vez>& v = (*vezes)[pasta];
  if (!v) v = std::make_unique<Vez>();
  return *v;
}

// One saver at a time per directory, across processes and threads; a bounded wait. The wait
// blocks in the kernel, so a saver is woken the moment the lock is free instead of losing it,
// poll after poll, to savers that came later.
class Trava {
 public:
  Trava(const std::string& pasta, const std::string& arquivo) : vez_(VezDe(pasta)) {
    std::unique_lock<std::mutex> l(vez_.m);
    ++vez_.interessados;
    const auto inicio = std::chrono::steady_clock::now();
    auto ultimoAvanco = inicio;
    Marca marca = MarcaDe(arquivo);
    for (;;) {
      if (!vez_.comTrava && vez_.fdPronto >= 0) {
        fd_ = std::exchange(vez_.fdPronto, -1);
        break;
      }
      if (!vez_.comTrava && !vez_.esperando) {
        if (!Tenta(pasta)) break;
        if (fd_ >= 0) break;
      }
      vez_.cv.wait_for(l, 100ms);
      const auto agora = std::chrono::steady_clock::now();
      if (const Marca m = MarcaDe(arquivo); m != marca) {
        marca = m;
        ultimoAvanco = agora;
      }
      if (!vez_.comTrava && vez_.fdPronto >= 0) continue;
      if (agora - ultimoAvanco >= kEsperaTrava || agora - inicio >= kEsperaTravaMaxima) {
        motivo_ = "o arquivo está em uso por outro programa";
        break;
      }
    }
    --vez_.interessados;
    if (fd_ >= 0) vez_.comTrava = true;
    // A lock got for saves that all gave up is let go.
    if (vez_.interessados == 0 && vez_.fdPronto >= 0) close(std::exchange(vez_.fdPronto, -1));
  }
  ~Trava() {
    if (fd_ < 0) return;
    close(fd_);
    std::lock_guard<std::mutex> l(vez_.m);
    vez_.comTrava = false;
    vez_.cv.notify_all();
  }
  Trava(const Trava&) = delete;
  Trava& operator=(const Trava&) = delete;
  const std::string& motivo() const { return motivo_; }

 private:
  // Takes the lock when it is free, or starts the one thread that waits for it. False with the
  // reason when the directory cannot be locked at all.
  bool Tenta(const std::string& pasta) {
    const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      motivo_ = "pasta " + pasta + ": " + motivos::DoArquivo(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      motivo_ = "pasta " + pasta + ": " + motivos::DoArquivo(errno);
      close(fd);
      return false;
    }
    try {
      vez_.esperando = true;
      std::thread([&vez = vez_, fd] {
        int r;
        do {
          r = flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        std::lock_guard<std::mutex> l(vez.m);
        vez.esperando = false;
        if (r == 0 && vez.interessados > 0) {
          vez.fdPronto = fd;
        } else {
          close(fd);
        }
        vez.cv.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      vez_.esperando = false;
      close(fd);
      motivo_ = "o arquivo está em uso por outro programa";
      return false;
    }
    return true;
  }

  Vez& vez_;
  int fd_ = -1;
  std::string motivo_;
};

// The name of a saver's new file: the store's name, the saver's process and a count.
std::string NomeTemporario(const std::string& real, unsigned n, unsigned long long marca) {
  return real + "." + std::to_string(getpid()) + "-" + std::to_string(n) + "-" +
         std::to_string(marca % 1000000);
}

// Whether `nome` is a saver's new file of the store called `base`.
bool ETemporario(std::string_view nome, std::string_view base) {
  if (nome.size() <= base.size() + 1 || nome.substr(0, base.size()) != base ||
      nome[base.size()] != '.')
    return false;
  int partes = 1;
  bool digito = false;
  for (const char c : nome.substr(base.size() + 1)) {
    if (c == '-' && digito && partes < 3) {
      ++partes;
      digito = false;
    } else if (c >= '0' && c <= '9') {
      digito = true;
    } else {
      return false;
    }
  }
  return partes == 3 && digito;
}

// A saver's new file exists only while it holds the lock; one found by the saver that holds
// it now was left by a saver that died (killed in the middle of its save), and goes.
void RemoveAbandonados(const std::string& real) {
  const std::string pasta = Pasta(real);
  const std::string base = real.substr(real.rfind('/') + 1);
  DIR* d = opendir(pasta.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (ETemporario(e->d_name, base)) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// Why this user may not replace the store that is there, or "".
std::string NaoPodeAlterar(const std::string& real, const Lido& antes) {
  if (!antes.existe || faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) == 0) return {};
  const int e = errno;
  if (e == EACCES) {
    return antes.st.st_uid == geteuid() ? "o arquivo está marcado como somente leitura"
                                        : "o arquivo é de outro usuário, e este não pode alterá-lo";
  }
  if (e == EPERM) return "o arquivo está protegido contra alterações";
  return motivos::DoArquivo(e);
}

// Writes `texto` to a new file beside `real` and renames it over `real`. The store keeps its
// owner, group and mode (a new one gets the process's usual mode); a store this user may not
// write is left as it is, as a program that wrote into it would have to. Returns the
// failure's reason, or "" when the file was replaced.
std::string Substitui(const std::string& real, const std::string& texto, const Lido& antes) {
  if (std::string motivo = NaoPodeAlterar(real, antes); !motivo.empty()) return motivo;
  RemoveAbandonados(real);
  static std::atomic<unsigned> contador{0};
  std::string temp;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 100; ++tentativa) {
    const auto marca = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    temp = NomeTemporario(real, contador++, marca);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (errno == EACCES) return "sem permissão para criar arquivos na pasta " + Pasta(real);
    return motivos::DoArquivo(errno);
  }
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
    return motivos::DoArquivo(erro);
  }
  return {};
}

// The user's settings folder as the XDG base directories name it: $XDG_CONFIG_HOME when it is
// an absolute path (a relative one is ignored, as the standard says, so the store never
// follows the working directory), else ~/.config, the home taken from HOME or the user's entry.
std::string PastaDeConfiguracao() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  std::string casa;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    casa = home;
  } else if (const motivos::Usuario u = motivos::UsuarioDe(getuid()); u.casa.starts_with('/')) {
    casa = u.casa;
  }
  while (casa.size() > 1 && casa.back() == '/') casa.pop_back();
  return (casa == "/" ? "" : casa) + "/.config";
}

// The system's settings folders as the XDG base directories name them: XDG_CONFIG_DIRS, its
// absolute entries in order of precedence, else /etc/xdg.
std::vector<std::string> PastasDoSistema() {
  std::vector<std::string> r;
  if (const char* xdg = std::getenv("XDG_CONFIG_DIRS")) {
    const std::string_view lista(xdg);
    for (std::size_t i = 0; i <= lista.size();) {
      const std::size_t fim = std::min(lista.find(':', i), lista.size());
      std::string pasta(lista.substr(i, fim - i));
      while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
      if (pasta.starts_with('/')) r.push_back(pasta == "/" ? "" : pasta);
      i = fim + 1;
    }
  }
  if (r.empty()) r.push_back("/etc/xdg");
  return r;
}

constexpr const char* kNoPasta = "/Quorvelt/Quorvelt.ini";

// The first layer's value of a key, or null; a layer that cannot be read holds nothing.
std::optional<std::string> DasCamadas(const std::vector<std::string>& camadas,
                                      const std::string& completa) {
  for (const std::string& c : camadas) {
    const ini::Documento doc(LeConteudo(c).texto);
    if (const std::string* v = doc.Valor(completa)) return *v;
  }
  return std::nullopt;
}

std::string Dobrada(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

ArmazemIni::ArmazemIni(const std::string& arquivo) : arquivo_(arquivo) {
  if (!arquivo_.empty()) return;
  if (const char* env = std::getenv("QUORVELT_CONFIG"); env && *env) arquivo_ = env;
  if (arquivo_.empty()) arquivo_ = PastaDeConfiguracao() + kNoPasta;
  for (const std::string& pasta : PastasDoSistema()) {
    if (pasta + kNoPasta != arquivo_) sistema_.push_back(pasta + kNoPasta);
  }
}

std::string ArmazemIni::ArquivoDoSistema() {
  return PastasDoSistema().front() + kNoPasta;
}

std::string ArmazemIni::Le(const std::string& secao, const std::string& chave,
                           const std::string& padrao) {
  std::shared_ptr<const ini::Documento> doc;
  {
    std::lock_guard trava(mutex_);
    struct stat st {};
    const auto mesmo = [](const struct stat& a, const struct stat& b) {
      return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
             a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
             a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    if (lido_ && stat(arquivo_.c_str(), &st) == 0 && mesmo(st, visto_)) {
      doc = lido_;
    } else {
      Lido l = LeConteudo(arquivo_);
      problema_ = l.motivo;
      doc = std::make_shared<const ini::Documento>(l.texto);
      // Kept only when a whole regular file was read: the reason of any other is said again.
      lido_ = l.existe && l.motivo.empty() ? doc : nullptr;
      visto_ = l.st;
    }
  }
  const std::string completa = ini::Completa(secao, chave);
  if (const std::string* valor = doc->Valor(completa)) return *valor;
  return DasCamadas(sistema_, completa).value_or(padrao);
}

void ArmazemIni::Grava(const std::string& secao, const std::string& chave,
                       const std::string& valor) {
  GravaLote({{secao, chave, valor}});
}

void ArmazemIni::GravaLote(const std::vector<Entrada>& lote) {
  struct Novo {
    std::string completa, valor;
    std::optional<std::string> doSistema;
  };
  std::vector<Novo> novos;
  for (const Entrada& e : lote) {
    const std::string completa = ini::Completa(e.secao, e.chave);
    novos.push_back({completa, utf8::Valido(e.valor), DasCamadas(sistema_, completa)});
  }
  // A value the system-wide store gives already is not copied into the user's (start-up's
  // write-back of the defaults would otherwise freeze the system's settings for this user).
  const auto aplica = [&](ini::Documento& doc) {
    bool mudou = false;
    for (const Novo& n : novos) {
      if (!doc.Valor(n.completa) && n.doSistema == n.valor) continue;
      mudou = doc.Aplica(n.completa, n.valor) || mudou;
    }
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
    // Nor does a store this user may not write wait for the lock.
    if (const std::string motivo = NaoPodeAlterar(arquivo_, l); !motivo.empty()) falhou(motivo);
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
  auto tudo = ini::Documento(l.texto).Tudo();
  // Under the user's keys, the system-wide ones the user does not hold, from the first layer
  // that has them.
  std::set<std::string> vistas;
  for (const auto& [k, v] : tudo) vistas.insert(Dobrada(k));
  for (const std::string& c : sistema_) {
    for (auto& [k, v] : ini::Documento(LeConteudo(c).texto).Tudo()) {
      if (vistas.insert(Dobrada(k)).second) tudo.emplace_back(std::move(k), std::move(v));
    }
  }
  return tudo;
}

std::string ArmazemIni::Arquivo() const {
  return arquivo_;
}

std::unique_ptr<ArmazemArquivo> NovoArmazemArquivo(const std::string& arquivo) {
  return std::make_unique<ArmazemIni>(arquivo);
}

std::unique_ptr<ArmazemArquivo> NovoArmazemDoSistema() {
  return std::make_unique<ArmazemIni>(ArmazemIni::ArquivoDoSistema());
}

}  // namespace quorvelt
