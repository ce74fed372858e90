#pragma once
// Helpers of the printer tests: temp folders, reading files, running the poppler tools.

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
