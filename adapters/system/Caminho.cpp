#include "adapters/system/Caminho.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "adapters/system/Motivos.h"
#include "text/Utf8.h"

namespace quorvelt::caminho {

namespace {

// More than the system itself follows on one path.
constexpr int kMaisLinks = 40;

std::deque<std::string> Partes(const std::string& caminho) {
  std::deque<std::string> r;
  std::size_t i = 0;
  while (i <= caminho.size()) {
    const std::size_t fim = std::min(caminho.find('/', i), caminho.size());
    std::string c = caminho.substr(i, fim - i);
    if (!c.empty() && c != ".") r.push_back(std::move(c));
    i = fim + 1;
  }
  return r;
}

std::string Junta(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

int Raiz(bool absoluto) {
  return ::open(absoluto ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void Fecha(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Pasta AbrePastaDe(const std::string& arquivo) {
  Pasta p;
  std::deque<std::string> resto = Partes(arquivo);
  if (resto.empty() || arquivo.back() == '/' || resto.back() == "..") {
    errno = arquivo.empty() ? ENOENT : EISDIR;
    return p;
  }
  p.nome = resto.back();
  resto.pop_back();
  const bool absoluto = arquivo[0] == '/';
  int fd = Raiz(absoluto);
  if (fd < 0) return p;
  std::string feito = absoluto ? "/" : "";
  int links = 0;
  while (!resto.empty()) {
    const std::string c = resto.front();
    resto.pop_front();
    const int n = ::openat(fd, c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (n >= 0) {
      Fecha(fd);
      fd = n;
      feito = Junta(feito, c);
      continue;
    }
    const int e = errno;
    struct stat st {};
    if ((e != ENOTDIR && e != ELOOP) || ::fstatat(fd, c.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      Fecha(fd);
      errno = e;
      return p;
    }
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || ++links > kMaisLinks) {
      if (links <= kMaisLinks) p.link = Junta(feito, c);
      Fecha(fd);
      errno = ELOOP;
      return p;
    }
    char alvo[PATH_MAX];
    const ssize_t k = ::readlinkat(fd, c.c_str(), alvo, sizeof alvo);
    if (k <= 0 || k >= static_cast<ssize_t>(sizeof alvo)) {
      Fecha(fd);
      errno = k < 0 ? errno : ENAMETOOLONG;
      return p;
    }
    const std::string destino(alvo, static_cast<std::size_t>(k));
    const std::deque<std::string> mais = Partes(destino);
    resto.insert(resto.begin(), mais.begin(), mais.end());
    if (destino[0] == '/') {
      Fecha(fd);
      fd = Raiz(true);
      feito = "/";
      if (fd < 0) return p;
    }
  }
  p.fd = fd;
  return p;
}

std::string Motivo(int erro, const Pasta& p) {
  if (erro == ELOOP && !p.link.empty()) {
    return "o caminho passa por " + utf8::SemControles(p.link) +
           ", um link simbólico de outro usuário, que não é seguido";
  }
  if (erro == ELOOP) return "é um link simbólico, que não é seguido";
  return motivos::DoArquivo(erro);
}

int CriaNovo(const std::string& arquivo, int modo, Pasta* pasta) {
  Pasta local;
  Pasta& p = pasta ? *pasta : local;
  p = AbrePastaDe(arquivo);
  if (p.fd < 0) return -1;
  int fd;
  do {
    fd = ::openat(p.fd, p.nome.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  static_cast<mode_t>(modo));
  } while (fd < 0 && errno == EINTR);
  const int e = errno;
  ::close(p.fd);
  p.fd = -1;
  errno = e;
  return fd;
}

std::string GravaInteiro(const std::string& arquivo, const std::string& bytes, int modo) {
  Pasta p = AbrePastaDe(arquivo);
  if (p.fd < 0) return Motivo(errno, p);
  std::string temporario;
  int fd = -1;
  for (int i = 0; i < 100 && fd < 0; ++i) {
    temporario = "." + p.nome.substr(0, 200) + "." + Sufixo();
    fd = ::openat(p.fd, temporario.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  static_cast<mode_t>(modo));
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  std::string motivo;
  if (fd < 0) {
    motivo = motivos::DoArquivo(errno);
    ::close(p.fd);
    return motivo;
  }
  std::size_t feito = 0;
  while (feito < bytes.size() && motivo.empty()) {
    const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    // A short write with no error is a full disk.
    if (n <= 0) motivo = motivos::DoArquivo(n < 0 ? errno : ENOSPC);
    if (n > 0) feito += static_cast<std::size_t>(n);
  }
  if (motivo.empty() && ::fsync(fd) != 0) motivo = motivos::DoArquivo(errno);
  ::close(fd);
  if (motivo.empty() && ::renameat(p.fd, temporario.c_str(), p.fd, p.nome.c_str()) != 0) {
    motivo = errno == EPERM
                 ? "o arquivo que está lá é de outro usuário, e este não pode substituí-lo"
                 : motivos::DoArquivo(errno);
  }
  if (!motivo.empty()) ::unlinkat(p.fd, temporario.c_str(), 0);
  ::close(p.fd);
  return motivo;
}

std::string Sufixo() {
  static const char kLetras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char b[8] = {};
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
    const auto t = static_cast<unsigned long>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(b);
    for (std::size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(t >> (i * 3));
  }
  std::string s;
  for (unsigned char c : b) s += kLetras[c % (sizeof kLetras - 1)];
  return s;
}

}  // namespace quorvelt::caminho
