#pragma once
// Helpers of the printer tests: temp folders, reading files, running the poppler tools, waiting
// on a private cupsd.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvelt::teste {

inline std::string LeArquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void GravaArquivo(const std::filesystem::path& p, const std::string& conteudo) {
  std::ofstream(p, std::ios::binary) << conteudo;
}

// The standard output of a shell command.
inline std::string Saida(const std::string& comando) {
  std::string r;
  if (FILE* f = ::popen(comando.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
    ::pclose(f);
  }
  return r;
}

// Polls `pronto` until it holds or `limite` has passed. The bound is generous: on a machine
// loaded by a parallel test run what takes milliseconds when idle can take many seconds.
template <class F>
bool Espera(F pronto, std::chrono::seconds limite = std::chrono::seconds(60)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    if (pronto()) return true;
    if (std::chrono::steady_clock::now() >= fim) return false;
    ::usleep(10000);
  }
}

// Whether the process is gone: exited, or a zombie its parent has not reaped yet (a server the
// script started is no child of the test, and its new parent may reap late or never).
inline bool Terminou(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return true;
  char buf[512];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const std::string st(buf, n);
  const auto fim = st.rfind(')');
  return fim != std::string::npos && fim + 2 < st.size() && st[fim + 2] == 'Z';
}

// Stops a process that is not a child of the test: `sinal`, up to 30 s for it to finish, then
// no choice. A server still shutting down would take the next one's socket with it on the way
// out, or write into its directory while it is removed. True once it is gone.
inline bool Encerra(pid_t pid, int sinal = SIGTERM) {
  if (pid <= 0) return true;
  ::kill(pid, sinal);
  if (Espera([&] { return Terminou(pid); }, std::chrono::seconds(30))) return true;
  ::kill(pid, SIGKILL);
  return Espera([&] { return Terminou(pid); }, std::chrono::seconds(30));
}

// Removes a stopped server's directory. A filter or backend of a killed server can still be
// writing its last file there for a moment, so the removal is tried again while that happens.
inline void RemovePasta(const std::filesystem::path& p) {
  Espera(
      [&] {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
        return !ec;
      },
      std::chrono::seconds(30));
}

// Whether the cupsd listening at `servidor` answers. `lpstat -r` exits with 0 whether the
// scheduler runs or not (and a killed one leaves its socket file behind), so its words decide.
inline bool CupsdResponde(const std::string& servidor) {
  return Saida("LC_ALL=C lpstat -h '" + servidor + "' -r 2>/dev/null") == "scheduler is running\n";
}

// A temp directory removed at the end of the test.
struct PastaTemp {
  std::filesystem::path p;
  PastaTemp() {
    std::string modelo = (std::filesystem::temp_directory_path() / "quorvelt-imp.XXXXXX").string();
    p = ::mkdtemp(modelo.data());
  }
  ~PastaTemp() {
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
  }
};

// A word of `pdftotext -bbox`, in millimetres from the page's top-left corner.
struct Palavra {
  std::string texto;
  double x0, y0, x1, y1;
};

inline double Atributo(const std::string& linha, const std::string& nome) {
  const auto i = linha.find(nome + "=\"");
  if (i == std::string::npos) return -1.0;
  return std::stod(linha.substr(i + nome.size() + 2));
}

inline std::vector<Palavra> Palavras(const std::filesystem::path& pdf) {
  std::vector<Palavra> r;
  std::istringstream s(Saida("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null"));
  constexpr double mm = 25.4 / 72.0;
  for (std::string linha; std::getline(s, linha);) {
    if (linha.find("<word ") == std::string::npos) continue;
    const auto a = linha.find('>'), b = linha.rfind("</word>");
    r.push_back({linha.substr(a + 1, b - a - 1), Atributo(linha, "xMin") * mm,
                 Atributo(linha, "yMin") * mm, Atributo(linha, "xMax") * mm,
                 Atributo(linha, "yMax") * mm});
  }
  return r;
}

// "WIDTHxHEIGHT" in points of the first page, as pdfinfo gives it.
inline std::string TamanhoPagina(const std::filesystem::path& pdf) {
  std::istringstream s(Saida("pdfinfo '" + pdf.string() + "' 2>/dev/null"));
  for (std::string linha; std::getline(s, linha);) {
    if (linha.rfind("Page size:", 0) == 0) {
      std::istringstream l(linha.substr(10));
      double w, h;
      l >> w;
      std::string x;
      l >> x >> h;
      return std::to_string(static_cast<int>(w + 0.5)) + "x" +
             std::to_string(static_cast<int>(h + 0.5));
    }
  }
  return {};
}

}  // namespace quorvelt::teste
