// Folder printers, for machines without CUPS and for the tests: each subdirectory of the folder
// is an installed printer named after it, the file `default` names the default printer, a file
// `raw` in a printer's folder makes it a raw printer. An ended document becomes the next
// numbered file there (0001.pdf, 0002.prn, ...), one past the highest number of either kind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

#include "adapters/Fabricas.h"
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

// The number of a file named only digits then .pdf or .prn, or 0.
unsigned long Numero(const std::string& nome) {
  const auto ponto = nome.find('.');
  if (ponto == 0 || ponto == std::string::npos || ponto > 9) return 0;
  const std::string ext = nome.substr(ponto);
  if (ext != ".pdf" && ext != ".prn") return 0;
  unsigned long n = 0;
  for (std::size_t i = 0; i < ponto; ++i) {
    if (nome[i] < '0' || nome[i] > '9') return 0;
    n = n * 10 + static_cast<unsigned long>(nome[i] - '0');
  }
  return n;
}

std::string Numerado(unsigned long n, const char* ext) {
  std::string s = std::to_string(n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s + ext;
}

// `pasta` is the printer's folder: the operator knows it, not the hidden name written to.
void EscreveTudo(int fd, const std::string& bytes, const std::string& pasta) {
  std::size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    // A short write with no error is a full disk.
    if (n <= 0)
      Erro("não foi possível gravar em " + pasta + " (" + std::strerror(n < 0 ? errno : ENOSPC) +
           ")");
    feito += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0)
    Erro("não foi possível gravar em " + pasta + " (" + std::strerror(errno) + ")");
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
    std::ifstream f(fs::path(pasta_) / "default", std::ios::binary);
    if (f) {
      std::getline(f, r.padrao);
      while (!r.padrao.empty() &&
             (r.padrao.back() == '\r' || r.padrao.back() == ' ' || r.padrao.back() == '\t')) {
        r.padrao.pop_back();
      }
    }
    return r;
  }

  Papel PapelDe(const Destino&) override { return Papel{210.0, 297.0}; }

  void Entrega(const Destino& destino, const std::string& bytes) override {
    const fs::path dir = fs::path(pasta_) / destino.nome;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Erro("a impressora " + destino.nome + " não existe mais");
    const char* ext = destino.bruto ? ".prn" : ".pdf";
    // Written under a hidden temporary name and linked in whole: no half file ever carries a
    // number, and link never replaces a file another process numbered meanwhile.
    std::string modelo = (dir / ".documento.XXXXXX").string();
    const int fd = ::mkstemp(modelo.data());
    if (fd < 0)
      Erro("não foi possível gravar em " + dir.string() + " (" + std::strerror(errno) + ")");
    try {
      EscreveTudo(fd, bytes, dir.string());
    } catch (...) {
      ::close(fd);
      ::unlink(modelo.c_str());
      throw;
    }
    ::close(fd);
    ::chmod(modelo.c_str(), 0644);
    for (int tentativa = 0; tentativa < 1000; ++tentativa) {
      const std::string final = (dir / Numerado(Proximo(dir), ext)).string();
      if (::link(modelo.c_str(), final.c_str()) == 0) {
        ::unlink(modelo.c_str());
        return;
      }
      if (errno != EEXIST) break;
    }
    const std::string motivo = std::strerror(errno);
    ::unlink(modelo.c_str());
    Erro("não foi possível gravar o documento em " + dir.string() + " (" + motivo + ")");
  }

 private:
  static unsigned long Proximo(const fs::path& dir) {
    unsigned long maior = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), fim; !ec && it != fim; it.increment(ec)) {
      maior = std::max(maior, Numero(it->path().filename().string()));
    }
    return maior + 1;
  }

  std::string pasta_;
};

}  // namespace

std::unique_ptr<Destinos> NovosDestinosPasta(const std::string& pasta) {
  return std::make_unique<DestinosPasta>(pasta);
}

}  // namespace quorvelt
