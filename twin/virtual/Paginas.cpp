#include "twin/virtual/Paginas.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "adapters/system/Motivos.h"
#include "text/Utf8.h"

namespace quorvelt::paginas {

namespace {

// A hostile document can make a page program loop or swell: it gets this much, then is ended.
constexpr rlim_t kProcessador = 20;              // seconds
constexpr rlim_t kMemoria = 1024ull << 20;       // bytes of address space
constexpr rlim_t kArquivoMaximo = 256ull << 20;  // the largest picture it may write

bool Comeca(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

struct Programa {
  const char* nome;
  const char* pacote;
  std::vector<std::string> args;
};

Programa ProgramaDe(Tipo t, const std::string& entrada, const std::string& pasta, int maximo) {
  if (t == Tipo::Pdf) {
    return {"pdftoppm",
            "poppler-utils",
            {"pdftoppm", "-q", "-r", "100", "-png", "-l", std::to_string(maximo), entrada,
             pasta + "/p"}};
  }
  return {"gs",
          "ghostscript",
          {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r100",
           "-dLastPage=" + std::to_string(maximo), "-sOutputFile=" + pasta + "/p-%d.png", entrada}};
}

// The page number of "p-12.png" or "p-012.png"; 0 for any other name.
int NumeroDaPagina(const std::string& nome) {
  if (!Comeca(nome, "p-") || !nome.ends_with(".png")) return 0;
  const std::string n = nome.substr(2, nome.size() - 6);
  if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(n);
}

}  // namespace

Tipo Reconhece(std::string_view b) {
  // A driver's job may open with the universal exit and PJL lines before the language.
  if (Comeca(b, "\x1b%-12345X")) {
    const std::size_t limite = std::min<std::size_t>(b.size(), 64 * 1024);
    for (std::size_t i = 0; i < limite; i = b.find('\n', i) + 1) {
      const std::string_view linha = b.substr(i);
      if (Comeca(linha, "%PDF-")) return Tipo::Pdf;
      if (Comeca(linha, "%!")) return Tipo::PostScript;
      if (b.find('\n', i) == std::string_view::npos) break;
    }
    return Tipo::Nenhum;
  }
  if (Comeca(b, "%PDF-")) return Tipo::Pdf;
  if (Comeca(b, "%!PS") || Comeca(b, "\x04%!PS")) return Tipo::PostScript;
  return Tipo::Nenhum;
}

const char* Nome(Tipo t) {
  switch (t) {
    case Tipo::Pdf:
      return "PDF";
    case Tipo::PostScript:
      return "PostScript";
    case Tipo::Nenhum:
      break;
  }
  return "";
}

Desenho Desenha(std::string_view bytes, Tipo t, const std::string& pasta, int maximoPaginas,
                std::chrono::seconds tempo) {
  // The clock ends it first; the processor limit is for a child that escaped the wait.
  const auto processador = static_cast<rlim_t>(std::max<long long>(1, tempo.count()) + 1);
  Desenho d;
  const std::string entrada = pasta + (t == Tipo::Pdf ? "/documento.pdf" : "/documento.ps");
  {
    const int fd =
        ::open(entrada.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      d.motivo = motivos::DoArquivo(errno);
      return d;
    }
    std::size_t feito = 0;
    while (feito < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        d.motivo = motivos::DoArquivo(n < 0 ? errno : ENOSPC);
        ::close(fd);
        return d;
      }
      feito += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  const Programa p = ProgramaDe(t, entrada, pasta, maximoPaginas);
  std::vector<char*> argv;
  for (const auto& a : p.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // What the program says on failure: its last words, read from a file of the folder's.
  const std::string falas = pasta + "/falas.txt";
  const int erro =
      ::open(falas.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int aviso[2] = {-1, -1};
  if (::pipe2(aviso, O_CLOEXEC) != 0) aviso[0] = aviso[1] = -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls a child of a threaded program may make: limits, descriptors, the program.
    const rlimit cpu{processador, processador}, mem{kMemoria, kMemoria},
        arq{kArquivoMaximo, kArquivoMaximo};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_AS, &mem);
    ::setrlimit(RLIMIT_FSIZE, &arq);
    const int nulo = ::open("/dev/null", O_RDWR);
    ::dup2(nulo, 0);
    ::dup2(erro >= 0 ? erro : nulo, 1);
    ::dup2(erro >= 0 ? erro : nulo, 2);
    ::execvp(p.nome, argv.data());
    const int e = errno;
    if (aviso[1] >= 0) [[maybe_unused]]
      const auto n = ::write(aviso[1], &e, sizeof e);
    ::_exit(127);
  }
  if (erro >= 0) ::close(erro);
  if (aviso[1] >= 0) ::close(aviso[1]);
  if (pid < 0) {
    d.motivo = motivos::DoArquivo(errno);
    if (aviso[0] >= 0) ::close(aviso[0]);
    return d;
  }
  int execErro = 0;
  if (aviso[0] >= 0) {
    if (::read(aviso[0], &execErro, sizeof execErro) != static_cast<ssize_t>(sizeof execErro))
      execErro = 0;
    ::close(aviso[0]);
  }
  int status = 0;
  const auto ate = std::chrono::steady_clock::now() + tempo;
  bool esgotado = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= ate) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      esgotado = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (execErro == ENOENT) {
    d.motivo =
        std::string("para desenhá-lo falta o programa ") + p.nome + " (pacote " + p.pacote + ")";
    return d;
  }
  std::vector<std::pair<int, std::string>> achadas;
  if (DIR* dir = ::opendir(pasta.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      if (const int n = NumeroDaPagina(e->d_name); n > 0) achadas.emplace_back(n, e->d_name);
    }
    ::closedir(dir);
  }
  std::sort(achadas.begin(), achadas.end());
  const bool ok = !esgotado && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok || achadas.empty()) {
    std::string ultima;
    if (const int fd = ::open(falas.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      ::close(fd);
      std::string s(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      ultima = s.substr(s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1);
      if (utf8::Comprimento(utf8::Valido(ultima)) > 120)
        ultima = utf8::Prefixo(utf8::Valido(ultima), 120) + "...";
    }
    if (esgotado) {
      d.motivo = std::string("o ") + p.nome + " passou de " + std::to_string(tempo.count()) +
                 " s e foi interrompido";
    } else if (WIFSIGNALED(status)) {
      d.motivo = std::string("o ") + p.nome + " parou (sinal " + std::to_string(WTERMSIG(status)) +
                 ", limite de memória ou de processador)";
    } else {
      d.motivo = std::string("o ") + p.nome + " não desenhou nenhuma página" +
                 (ultima.empty() ? "" : " (" + utf8::Visivel(ultima) + ")");
    }
    if (achadas.empty()) return d;
  }
  for (const auto& [n, nome] : achadas) d.paginas.push_back(pasta + "/" + nome);
  return d;
}

}  // namespace quorvelt::paginas
