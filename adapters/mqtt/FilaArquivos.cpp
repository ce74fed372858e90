// The agent's spool: one file (`fila`) of records appended as things happen (a job as it
// arrived, its result once it ran, its end once the broker took the result), so a kill at any
// moment leaves every record before it whole and the next start takes up what has no end. A
// record carries its length and a checksum: a torn last one is left out, and cut off.
//
// One file for every job, never a file a job: creating and removing files at the jobs' pace made
// the file system's search for a free inode the agent's largest cost under load. Jobs' and
// results' records are flushed to the disk by a thread of the spool's own, off the job's way: a
// record is safe from a kill as soon as it is written, and from a power cut a moment later (an
// end lost to a power cut only has its result published again); a document never prints
// twice whatever the spool lost, because the journal's row of its key is on the disk before its
// first byte goes (a job lost with a power cut has no result, and the server sends it again).
//
// Nothing pending once it holds some records: the file is emptied. Grown past a bound with
// records still pending: those are copied into a new file that replaces it. Jobs an earlier
// agent left as files of their own (NNNNNNNNNNNN.msg and .res) are taken in at the start. The
// folder is locked for the life of the agent: two agents of one station on one machine would
// print each other's jobs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "adapters/mqtt/Mqtt.h"
#include "diario/Diario.h"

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

bool EscreveTudo(int fd, const std::string& texto, off_t onde) {
  std::size_t feito = 0;
  while (feito < texto.size()) {
    const ssize_t k =
        ::pwrite(fd, texto.data() + feito, texto.size() - feito, onde + static_cast<off_t>(feito));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    feito += static_cast<std::size_t>(k);
  }
  return true;
}

bool LeTudo(int fd, std::string& texto) {
  texto.clear();
  char buf[65536];
  for (;;) {
    const ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) return true;
    texto.append(buf, static_cast<std::size_t>(k));
  }
}

bool LeArquivo(const std::string& caminho, std::string& texto) {
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool ok = LeTudo(fd, texto);
  ::close(fd);
  return ok;
}

// A record: kind ('M' job, 'R' result, 'F' end), the job's number, the payload's length, a
// checksum of all three and the payload, then the payload.
constexpr std::size_t kCabeca = 1 + 8 + 4 + 8;
constexpr std::uint32_t kMaiorCarga = 64u << 20;  // far above any envelope the agent reads
constexpr off_t kEsvaziaAcimaDe = 64 << 10;
constexpr off_t kCopiaAcimaDe = 4 << 20;

void Poe(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint64_t Soma(char tipo, std::uint64_t numero, std::string_view carga) {
  std::string cabeca(1, tipo);
  Poe(cabeca, numero, 8);
  Poe(cabeca, carga.size(), 4);
  diario::Digesto d;
  d.Soma(cabeca);
  d.Soma(carga);
  return d.Valor();
}

std::uint64_t Tira(const std::string& s, std::size_t onde, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const auto c = static_cast<unsigned char>(s[onde + static_cast<std::size_t>(i)]);
    v |= static_cast<std::uint64_t>(c) << (8 * i);
  }
  return v;
}

std::string Registro(char tipo, std::uint64_t numero, const std::string& carga) {
  std::string r;
  r.reserve(kCabeca + carga.size());
  r.push_back(tipo);
  Poe(r, numero, 8);
  Poe(r, carga.size(), 4);
  Poe(r, Soma(tipo, numero, carga), 8);
  r += carga;
  return r;
}

// An open file, closed when the last one holding it lets it go (the flushing thread may hold
// the file a copy just replaced).
struct Descritor {
  int fd;
  explicit Descritor(int f) : fd(f) {}
  ~Descritor() { ::close(fd); }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
};

class FilaArquivos : public Fila {
 public:
  FilaArquivos(std::string pasta, int trava, int fd) : pasta_(std::move(pasta)), trava_(trava) {
    arquivo_ = std::make_shared<Descritor>(fd);
    LeDoDisco();
    TrazAntigos();
    descarrega_ = std::thread([this] { Descarrega(); });
  }
  ~FilaArquivos() override {
    {
      std::lock_guard g(mf_);
      parar_ = true;
    }
    cvf_.notify_all();
    descarrega_.join();
    ::fdatasync(arquivo_->fd);
    ::close(trava_);
  }

  std::uint64_t Guarda(const std::string& mensagem) override {
    std::lock_guard g(m_);
    const std::uint64_t n = proximo_++;
    vivos_[n] = Item{n, mensagem, std::nullopt};
    Acrescenta(Registro('M', n, mensagem));
    return n;
  }

  void Resultado(std::uint64_t n, const std::string& resultado) override {
    std::lock_guard g(m_);
    if (const auto it = vivos_.find(n); it != vivos_.end()) it->second.resultado = resultado;
    Acrescenta(Registro('R', n, resultado));
  }

  void Remove(std::uint64_t n) override {
    std::lock_guard g(m_);
    vivos_.erase(n);
    if (vivos_.empty() && fim_ > kEsvaziaAcimaDe) {
      // Nothing left to take up: the file starts again empty (no new file, no new inode).
      if (::ftruncate(arquivo_->fd, 0) == 0) {
        fim_ = 0;
        return;
      }
    }
    // An end lost to a power cut only has the result published once more: not flushed.
    Acrescenta(Registro('F', n, ""), false);
    if (fim_ > kCopiaAcimaDe) Copia();
  }

  std::vector<Item> Pendentes() override {
    std::lock_guard g(m_);
    std::vector<Item> r;
    for (const auto& [n, item] : vivos_) r.push_back(item);
    return r;
  }

 private:
  std::string Caminho(const std::string& nome) const { return pasta_ + "/" + nome; }

  // A spool that cannot be written does not stop the job: the journal still keeps it from
  // printing twice; only a kill before its result loses the result.
  void Acrescenta(const std::string& registro, bool descarrega = true) {
    // Whatever part of a failed write went lies past the end the next record starts at, and a
    // torn record is left out when the file is read again.
    if (!EscreveTudo(arquivo_->fd, registro, fim_)) return;
    fim_ += static_cast<off_t>(registro.size());
    if (!descarrega) return;
    {
      std::lock_guard g(mf_);
      sujo_ = true;
    }
    cvf_.notify_one();
  }

  // Flushes what was written since the last flush, one flush for however many records came
  // meanwhile: a job's arrival and its result, a millisecond apart, often share one.
  void Descarrega() {
    std::unique_lock g(mf_);
    for (;;) {
      cvf_.wait(g, [&] { return sujo_ || parar_; });
      if (!sujo_) return;
      if (!parar_) cvf_.wait_for(g, std::chrono::milliseconds(2), [&] { return parar_; });
      sujo_ = false;
      g.unlock();
      std::shared_ptr<Descritor> a;
      {
        std::lock_guard gm(m_);
        a = arquivo_;
      }
      ::fdatasync(a->fd);
      g.lock();
    }
  }

  // The records on the disk, up to the first that is not whole.
  void LeDoDisco() {
    std::string tudo;
    ::lseek(arquivo_->fd, 0, SEEK_SET);
    if (!LeTudo(arquivo_->fd, tudo)) tudo.clear();
    std::size_t i = 0;
    while (i + kCabeca <= tudo.size()) {
      const char tipo = tudo[i];
      const std::uint64_t n = Tira(tudo, i + 1, 8);
      const std::uint64_t tamanho = Tira(tudo, i + 9, 4);
      const std::uint64_t soma = Tira(tudo, i + 13, 8);
      if (tamanho > kMaiorCarga || i + kCabeca + tamanho > tudo.size()) break;
      const std::string carga = tudo.substr(i + kCabeca, tamanho);
      if (Soma(tipo, n, carga) != soma) break;
      if (tipo == 'M') {
        vivos_[n] = Item{n, carga, std::nullopt};
      } else if (tipo == 'R') {
        if (const auto it = vivos_.find(n); it != vivos_.end()) it->second.resultado = carga;
      } else if (tipo == 'F') {
        vivos_.erase(n);
      } else {
        break;
      }
      proximo_ = std::max(proximo_, n + 1);
      i += kCabeca + tamanho;
    }
    fim_ = static_cast<off_t>(i);
    // The torn tail is cut off; should that fail, appends still start after the last whole
    // record, and a later start reads the same.
    if (i < tudo.size()) [[maybe_unused]]
      const int r = ::ftruncate(arquivo_->fd, fim_);
  }

  // An earlier agent's spool, a file a job: taken into this one, then removed.
  void TrazAntigos() {
    std::vector<std::string> nomes;
    if (DIR* d = ::opendir(pasta_.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string nome = e->d_name;
        const bool numero =
            nome.size() >= 16 && std::all_of(nome.begin(), nome.begin() + 12,
                                             [](char c) { return c >= '0' && c <= '9'; });
        if (numero && (nome.ends_with(".msg") || nome.ends_with(".res") ||
                       nome.ends_with(".msg.tmp") || nome.ends_with(".res.tmp"))) {
          nomes.push_back(nome);
        }
      }
      ::closedir(d);
    }
    if (nomes.empty()) return;
    std::sort(nomes.begin(), nomes.end());
    std::lock_guard g(m_);
    for (const auto& nome : nomes) {
      if (nome.size() != 16 || !nome.ends_with(".msg")) continue;
      // An empty file is one whose bytes a power cut lost: nothing to take up.
      std::string mensagem, resultado;
      if (!LeArquivo(Caminho(nome), mensagem) || mensagem.empty()) continue;
      const std::uint64_t n = proximo_++;
      vivos_[n] = Item{n, mensagem, std::nullopt};
      Acrescenta(Registro('M', n, mensagem));
      if (LeArquivo(Caminho(nome.substr(0, 12) + ".res"), resultado) && !resultado.empty()) {
        vivos_[n].resultado = resultado;
        Acrescenta(Registro('R', n, resultado));
      }
    }
    // On the disk before the old files go.
    if (::fdatasync(arquivo_->fd) != 0) return;
    for (const auto& nome : nomes) ::unlink(Caminho(nome).c_str());
  }

  // The pending records alone, into a new file that replaces this one.
  void Copia() {
    const std::string novo = Caminho("fila.novo");
    const int fd = ::open(novo.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string tudo;
    for (const auto& [n, item] : vivos_) {
      tudo += Registro('M', n, item.mensagem);
      if (item.resultado) tudo += Registro('R', n, *item.resultado);
    }
    if (!EscreveTudo(fd, tudo, 0) || ::fdatasync(fd) != 0 ||
        ::rename(novo.c_str(), Caminho("fila").c_str()) != 0) {
      ::close(fd);
      ::unlink(novo.c_str());
      return;
    }
    arquivo_ = std::make_shared<Descritor>(fd);
    fim_ = static_cast<off_t>(tudo.size());
  }

  std::string pasta_;
  int trava_;
  std::mutex m_;
  std::shared_ptr<Descritor> arquivo_;
  off_t fim_ = 0;
  std::map<std::uint64_t, Item> vivos_;
  std::uint64_t proximo_ = 1;

  std::mutex mf_;
  std::condition_variable cvf_;
  bool sujo_ = false;
  bool parar_ = false;
  std::thread descarrega_;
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
  const std::string arquivo = pasta + "/fila";
  const int f = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0) {
    erro = Erro("não foi possível abrir", arquivo);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FilaArquivos>(pasta, fd, f);
}

}  // namespace quorvelt::agente
