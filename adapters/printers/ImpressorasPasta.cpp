// Folder printers, for machines without CUPS and for the tests: each subdirectory of the folder
// is an installed printer named after it, the file `default` names the default printer, a file
// `raw` in a printer's folder makes it a raw printer. An ended document becomes the next
// numbered file there (0001.pdf, 0002.prn, ...), one past the highest number of either kind,
// however many digits it has. The highest number is read from the folder once and then kept,
// in the process and beside the printers' folders (`.NAME.numero`, with the printer folder's
// identity and change time right after the document), so the next process finds it without
// reading the folder: a document costs the same in a folder of ten files or of ten thousand.
// A folder changed since (the operator cleared it, another program wrote there) is read again;
// a number someone took in the same instant is refused by the exclusive link and read again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "adapters/system/Caminho.h"
#include "adapters/system/Fabricas.h"
#include "adapters/system/Motivos.h"
#include "diario/Diario.h"
#include "platform/Desfazer.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Erro(const std::string& detalhe) {
  throw Falha(erro::kSemImpressora, erro::Mensagem(erro::kSemImpressora) + ": " + detalhe);
}

// Says once per process and folder that it is missing, so a job's many calls do not repeat it.
void AvisaAusente(const std::string& pasta) {
  static std::mutex m;
  static std::set<std::string> avisadas;
  std::lock_guard trava(m);
  if (avisadas.insert(pasta).second) {
    // The folder comes from the store; its control characters would be terminal commands.
    std::cerr << "Impressoras: a pasta " << utf8::SemControles(pasta)
              << " não existe; nenhuma impressora instalada\n";
  }
}

// The number of a file named only digits then .pdf or .prn, in decimal digits without leading
// zeros ("" for none, or for zero). Numbers are kept as digits so that any length counts.
std::string Numero(const std::string& nome) {
  const auto ponto = nome.find('.');
  if (ponto == 0 || ponto == std::string::npos) return {};
  const std::string ext = nome.substr(ponto);
  if (ext != ".pdf" && ext != ".prn") return {};
  for (std::size_t i = 0; i < ponto; ++i) {
    if (nome[i] < '0' || nome[i] > '9') return {};
  }
  const auto primeiro = nome.find_first_not_of('0');
  return primeiro < ponto ? nome.substr(primeiro, ponto - primeiro) : std::string();
}

// Whether the number `a` is below `b` (both without leading zeros).
bool Menor(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// One past the number, at least four digits.
std::string Numerado(std::string n, const char* ext) {
  std::size_t i = n.size();
  while (i > 0 && n[i - 1] == '9') n[--i] = '0';
  if (i == 0) {
    n.insert(n.begin(), '1');
  } else {
    ++n[i - 1];
  }
  if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
  return n + ext;
}

// `pasta` is the printer's folder: the operator knows it, not the hidden name written to.
void EscreveTudo(int fd, const std::string& bytes, const std::string& pasta) {
  std::size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    // A short write with no error is a full disk.
    if (n <= 0)
      Erro("não foi possível gravar em " + pasta + " (" +
           motivos::DoArquivo(n < 0 ? errno : ENOSPC) + ")");
    feito += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0)
    Erro("não foi possível gravar em " + pasta + " (" + motivos::DoArquivo(errno) + ")");
}

// What a file that is not a regular one is, for the operator.
std::string Tipo(mode_t modo) {
  if (S_ISFIFO(modo)) return "é um FIFO";
  if (S_ISCHR(modo) || S_ISBLK(modo)) return "é um dispositivo";
  if (S_ISSOCK(modo)) return "é um socket";
  return "tipo desconhecido";
}

[[noreturn]] void NaoEhArquivo(const std::string& caminho, mode_t modo) {
  Erro("o arquivo " + caminho + " não é um arquivo comum (" + Tipo(modo) + ")");
}

// The default printer's name: the first line of the file `default`, trailing blanks off; ""
// when there is none. Only a regular file is read: a FIFO would wait for a writer that never
// comes, and a device may never end.
std::string LePadrao(const std::string& caminho) {
  struct stat st {};
  // A missing file (or a printer's folder of that name) names no default.
  if (::stat(caminho.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  if (!S_ISREG(st.st_mode)) NaoEhArquivo(caminho, st.st_mode);
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  // Replaced in between by something else: looked at again on what was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    NaoEhArquivo(caminho, st.st_mode);
  }
  // A printer's name is a folder's name: a first line longer than this names none anyway.
  constexpr std::size_t kMaximo = 64 * 1024;
  std::string linha;
  char buf[4096];
  while (linha.size() < kMaximo && linha.find('\n') == std::string::npos) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    linha.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  linha = linha.substr(0, linha.find('\n'));
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == ' ' || linha.back() == '\t')) {
    linha.pop_back();
  }
  return linha;
}

class DestinosPasta : public Destinos {
 public:
  explicit DestinosPasta(std::string pasta) : pasta_(std::move(pasta)) {}

  Instaladas Le() override {
    Instaladas r;
    std::error_code ec;
    if (!fs::is_directory(pasta_, ec)) {
      AvisaAusente(pasta_);
      return r;
    }
    for (fs::directory_iterator it(pasta_, ec), fim; !ec && it != fim; it.increment(ec)) {
      std::error_code e2;
      if (!it->is_directory(e2)) continue;
      r.lista.push_back({it->path().filename().string(), fs::exists(it->path() / "raw", e2)});
    }
    if (ec) Erro("não foi possível ler a pasta " + pasta_ + " (" + ec.message() + ")");
    std::sort(r.lista.begin(), r.lista.end(),
              [](const Destino& a, const Destino& b) { return a.nome < b.nome; });
    r.padrao = LePadrao((fs::path(pasta_) / "default").string());
    return r;
  }

  Papel PapelDe(const Destino&) override { return Papel{210.0, 297.0}; }

  std::string Endereco(const Destino& destino) override {
    return (fs::path(pasta_) / destino.nome).string();
  }
  std::string UltimaEntrega() override { return ultima_; }

  void Entrega(const Destino& destino, const std::string& bytes) override {
    ultima_.clear();
    const fs::path dir = fs::path(pasta_) / destino.nome;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Erro("a impressora " + destino.nome + " não existe mais");
    const char* ext = destino.bruto ? ".prn" : ".pdf";
    Visto& visto = vistos_[destino.nome];
    const std::string marca = (fs::path(pasta_) / ("." + destino.nome + ".numero")).string();
    // Looked at before our own temporary file touches the folder. It changed since our last
    // document, or since the last process's (the operator cleared it, another program wrote
    // there): the highest number is read again, so the numbering is what a fresh look at the
    // folder gives.
    if (!visto.lido && LeMarca(marca, visto) && !Mudou(dir, visto)) {
      visto.lido = true;
    } else if (!visto.lido || Mudou(dir, visto)) {
      visto.maior = Maior(dir);
      visto.lido = true;
    }
    // Written under a hidden temporary name and linked in whole: no half file ever carries a
    // number, and link never replaces a file another process numbered meanwhile. The name is
    // chosen and kept for removal before the file exists: a process killed at any moment
    // (the command line's SIGTERM) removes it on its way out, never leaves it behind.
    struct Temporario {
      int vaga = -1;
      ~Temporario() { desfazer::Solta(vaga); }
    } temporario;
    std::string modelo;
    int fd = -1;
    for (int tentativa = 0; tentativa < 100 && fd < 0; ++tentativa) {
      modelo = (dir / (".documento." + caminho::Sufixo())).string();
      temporario.vaga = desfazer::Registra(
          [](int, const unsigned char* c) { ::unlink(reinterpret_cast<const char*>(c)); }, 0,
          modelo.c_str(), modelo.size() + 1);
      fd = ::open(modelo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) break;
      const int e = errno;
      // Someone else's name: not ours to remove.
      desfazer::Solta(temporario.vaga);
      temporario.vaga = -1;
      if (e != EEXIST && e != EINTR) {
        Erro("não foi possível gravar em " + dir.string() + " (" + motivos::DoArquivo(e) + ")");
      }
    }
    if (fd < 0)
      Erro("não foi possível gravar em " + dir.string() + " (" + motivos::DoArquivo(EEXIST) + ")");
    try {
      EscreveTudo(fd, bytes, dir.string());
    } catch (...) {
      ::close(fd);
      ::unlink(modelo.c_str());
      throw;
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    for (int tentativa = 0; tentativa < 1000; ++tentativa) {
      const std::string numero = Numerado(visto.maior, ext);
      const std::string final = (dir / numero).string();
      // link never replaces a file: a number another process took meanwhile is refused here,
      // and the folder is read again to find the new highest.
      if (::link(modelo.c_str(), final.c_str()) == 0) {
        ::unlink(modelo.c_str());
        ultima_ = numero;
        visto.maior = numero.substr(0, numero.find('.'));
        visto.maior.erase(0, visto.maior.find_first_not_of('0'));
        Marca(dir, visto);
        if (visto.lido) GravaMarca(marca, visto);
        return;
      }
      if (errno != EEXIST) break;
      visto.maior = Maior(dir);
    }
    const std::string motivo = motivos::DoArquivo(errno);
    ::unlink(modelo.c_str());
    visto.lido = false;
    Erro("não foi possível gravar o documento em " + dir.string() + " (" + motivo + ")");
  }

 private:
  // What this process knows of a printer's folder: the highest number in it, and the folder's
  // change time and inode right after our last document, which tell whether anyone else has
  // added or removed a file since.
  std::string ultima_;
  struct Visto {
    bool lido = false;
    std::string maior;
    struct timespec mudanca {};
    ino_t inode = 0;
    off_t tamanho = 0;
  };

  static bool Mudou(const fs::path& dir, const Visto& v) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return true;
    return st.st_ino != v.inode || st.st_mtim.tv_sec != v.mudanca.tv_sec ||
           st.st_mtim.tv_nsec != v.mudanca.tv_nsec || st.st_size != v.tamanho;
  }

  static void Marca(const fs::path& dir, Visto& v) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
      v.lido = false;
      return;
    }
    v.mudanca = st.st_mtim;
    v.inode = st.st_ino;
    v.tamanho = st.st_size;
  }

  // The mark's line: the number, the folder's inode, change time and size, then a check of
  // them, so a line half rewritten by another process reads as no mark at all.
  static std::string Linha(const Visto& v) {
    std::string l = (v.maior.empty() ? std::string("0") : v.maior) + " " + std::to_string(v.inode) +
                    " " + std::to_string(v.mudanca.tv_sec) + " " +
                    std::to_string(v.mudanca.tv_nsec) + " " + std::to_string(v.tamanho);
    diario::Digesto h;
    h.Soma(l);
    return l + " " + std::to_string(h.Valor()) + "\n";
  }

  // What the last process left in the mark; false when there is none, or it is not one of ours.
  static bool LeMarca(const std::string& caminho, Visto& v) {
    const int fd =
        ::open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char buf[160];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      do n = ::pread(fd, buf, sizeof buf, 0);
      while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return false;
    const std::string linha(buf, static_cast<std::size_t>(n));
    unsigned long long inode = 0, tamanho = 0, h = 0;
    long long seg = 0, nseg = 0;
    char numero[64] = {};
    if (std::sscanf(linha.c_str(), "%63[0-9] %llu %lld %lld %llu %llu", numero, &inode, &seg, &nseg,
                    &tamanho, &h) != 6) {
      return false;
    }
    Visto lido;
    lido.maior = numero;
    lido.maior.erase(0, lido.maior.find_first_not_of('0'));
    lido.inode = static_cast<ino_t>(inode);
    lido.mudanca.tv_sec = static_cast<time_t>(seg);
    lido.mudanca.tv_nsec = static_cast<long>(nseg);
    lido.tamanho = static_cast<off_t>(tamanho);
    if (Linha(lido) != linha) return false;
    v = lido;
    return true;
  }

  // Rewritten in place: the printers' folder keeps its own change time, and a mark that cannot
  // be written only costs the next process a reading of the folder.
  static void GravaMarca(const std::string& caminho, const Visto& v) {
    const int fd = ::open(
        caminho.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      const std::string linha = Linha(v);
      if (::pwrite(fd, linha.data(), linha.size(), 0) == static_cast<ssize_t>(linha.size())) {
        // A longer mark left by a bigger number: its tail would fail the check anyway.
        if (::ftruncate(fd, static_cast<off_t>(linha.size())) != 0) {
        }
      }
    }
    ::close(fd);
  }

  // The highest number in the printer's folder.
  static std::string Maior(const fs::path& dir) {
    std::string maior;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), fim; !ec && it != fim; it.increment(ec)) {
      std::string n = Numero(it->path().filename().string());
      if (Menor(maior, n)) maior = std::move(n);
    }
    return maior;
  }

  std::string pasta_;
  std::map<std::string, Visto> vistos_;  // by printer name
};

}  // namespace

std::unique_ptr<Destinos> NovosDestinosPasta(const std::string& pasta) {
  return std::make_unique<DestinosPasta>(pasta);
}

}  // namespace quorvelt
