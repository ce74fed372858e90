#include "twin/preview/Arquivos.h"

#include <fstream>
#include <iostream>

namespace quorvelt::previa {

namespace fs = std::filesystem;

namespace {

std::string Caminho(const fs::path& base, int n) {
  if (n == 1) return base.string();
  return (base.parent_path() / (base.stem().string() + "-" + std::to_string(n) + ".png")).string();
}

}  // namespace

fs::path PngAoLado(const fs::path& arquivo) {
  fs::path p = arquivo;
  p.replace_extension(".png");
  return p;
}

std::optional<int> EscrevePrevias(const std::string& bytes, const fs::path& primeiro,
                                  std::optional<Linguagem> linguagem, std::ostream& relato,
                                  const std::string& quem) {
  const Linguagem l = linguagem ? *linguagem : Reconhece(bytes);
  const Resultado r = Le(bytes, l);
  for (const auto& a : r.avisos)
    std::cerr << quem << ": byte " << a.posicao << ": " << a.texto << "\n";
  int n = 0;
  for (const auto& p : r.paginas) {
    const std::string caminho = Caminho(primeiro, ++n);
    const std::string png = Png(p.desenho, p.pontosPorPolegada);
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << png;
    f.close();
    if (png.empty() || !f) {
      std::cerr << quem << ": não foi possível gravar " << caminho << "\n";
      return std::nullopt;
    }
    relato << caminho << ": " << NomeDaLinguagem(l) << ", " << p.desenho.Largura() << " x "
           << p.desenho.Altura() << " pontos";
    if (p.copias > 1) relato << ", " << p.copias << " cópias";
    relato << "\n";
  }
  return n;
}

}  // namespace quorvelt::previa
