#include "twin/preview/Arquivos.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <random>
#include <system_error>

#include "text/Utf8.h"

namespace quorvelt::previa {

namespace fs = std::filesystem;

namespace {

fs::path Caminho(const fs::path& base, int n) {
  if (n == 1) return base;
  return base.parent_path() / (base.stem().string() + "-" + std::to_string(n) + ".png");
}

bool MesmoArquivo(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code e1, e2;
  if (fs::equivalent(a, b, e1)) return true;
  return fs::weakly_canonical(a, e1) == fs::weakly_canonical(b, e2) && !e1 && !e2;
}

}  // namespace

fs::path PngAoLado(const fs::path& arquivo) {
  fs::path p = arquivo;
  p.replace_extension(".png");
  return p;
}

bool GravaInteiro(const fs::path& destino, std::string_view bytes, std::string& erro) {
  // What stands at the name is never opened: not a link someone planted (its target stays as
  // it was), not a FIFO that would hold the writer. Only a regular file is replaced.
  std::error_code ec;
  const auto estado = fs::symlink_status(destino, ec);
  if (!ec && fs::exists(estado) && !fs::is_regular_file(estado) && !fs::is_symlink(estado)) {
    erro = "já existe e não é um arquivo comum";
    return false;
  }
  // The picture goes to a new file beside it, created only if no file has that name, and
  // takes the name in one step: a reader sees the old picture or the new, never half of one.
  const fs::path pasta = destino.parent_path().empty() ? fs::path(".") : destino.parent_path();
  std::random_device rd;
  for (int tentativa = 0; tentativa < 16; ++tentativa) {
    char sufixo[16];
    std::snprintf(sufixo, sizeof sufixo, ".%08x", static_cast<unsigned>(rd()));
    const fs::path temporario = pasta / ("." + destino.filename().string() + sufixo);
    std::FILE* f = std::fopen(temporario.c_str(), "wbx");
    if (!f) {
      if (errno == EEXIST) continue;
      erro = std::error_code(errno, std::generic_category()).message();
      return false;
    }
    const bool escrito = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool fechado = std::fclose(f) == 0;
    if (!escrito || !fechado) {
      erro = "erro ao escrever";
      fs::remove(temporario, ec);
      return false;
    }
    fs::rename(temporario, destino, ec);
    if (ec) {
      erro = ec.message();
      fs::remove(temporario, ec);
      return false;
    }
    return true;
  }
  erro = "não foi possível criar um arquivo temporário";
  return false;
}

std::optional<int> EscrevePrevias(const std::string& bytes, const fs::path& primeiro,
                                  std::optional<Linguagem> linguagem, std::ostream& relato,
                                  const std::string& quem, const fs::path& entrada,
                                  const Opcoes& papel) {
  if (MesmoArquivo(primeiro, entrada)) {
    std::cerr << quem << ": " << utf8::Visivel(primeiro.string())
              << " é o próprio documento: não é sobrescrito (diga outra SAIDA)\n";
    return std::nullopt;
  }
  int n = 0;
  bool falhou = false;
  Linguagem usada = linguagem ? *linguagem : Linguagem::Texto;
  Opcoes o = papel;
  // Each picture is written as soon as its piece of paper ends, and dropped.
  o.entrega = [&](Pagina&& p) {
    if (falhou) return;
    const fs::path caminho = Caminho(primeiro, ++n);
    const std::string nome = utf8::Visivel(caminho.string());
    if (MesmoArquivo(caminho, entrada)) {
      std::cerr << quem << ": " << nome << " é o próprio documento: não é sobrescrito\n";
      falhou = true;
      return;
    }
    std::string erro;
    const std::string png = Png(p.desenho, p.pontosPorPolegada, &erro);
    if (png.empty() && erro.empty()) erro = "desenho vazio";
    if (png.empty() || !GravaInteiro(caminho, png, erro)) {
      std::cerr << quem << ": não foi possível gravar " << nome << " (" << erro << ")\n";
      falhou = true;
      return;
    }
    relato << nome << ": " << NomeDaLinguagem(usada) << ", " << p.desenho.Largura() << " x "
           << p.desenho.Altura() << " pontos";
    if (p.copias > 1) relato << ", " << p.copias << " cópias";
    relato << "\n";
  };
  // The language is known before the first picture comes: guessed, it is read once to learn
  // it (pictures kept by the budget, so this costs no more than the reading).
  Resultado r;
  if (linguagem) {
    r = Le(bytes, *linguagem, o);
  } else {
    usada = Reconhece(bytes);
    r = Le(bytes, usada, o);
    if (r.desenhadas == 0 && usada != Linguagem::Texto) {
      Opcoes semEntrega = papel;
      semEntrega.entrega = nullptr;
      Resultado teste = Adivinha(bytes, semEntrega, &usada);
      if (usada == Linguagem::Texto) {
        r = LeTexto(bytes, o);
        r.avisos.insert(r.avisos.begin(), teste.avisos.front());
      }
    }
  }
  for (const auto& a : r.avisos)
    std::cerr << quem << ": byte " << a.posicao << ": " << utf8::Visivel(a.texto) << "\n";
  if (falhou) return std::nullopt;
  // Pictures of an older, longer document under the same name would pass for this one's.
  for (int k = n + 1;; ++k) {
    const fs::path velho = Caminho(primeiro, k);
    std::error_code ec;
    const auto estado = fs::symlink_status(velho, ec);
    if (ec || !(fs::is_regular_file(estado) || fs::is_symlink(estado))) break;
    if (!fs::remove(velho, ec)) break;
  }
  return n;
}

}  // namespace quorvelt::previa
