#include <algorithm>
#include <array>
#include <charconv>

#include "twin/preview/Interno.h"

namespace quorvelt::previa {

Desenho::Desenho(int largura, int altura) {
  if (largura <= 0 || altura <= 0 || largura > kLadoMaximo || altura > kLadoMaximo ||
      static_cast<long>(largura) * altura > kPontosMaximos)
    return;
  largura_ = largura;
  altura_ = altura;
  pontos_.assign(Passo() * static_cast<std::size_t>(altura), 0);
}

bool Desenho::Tinta(int x, int y) const {
  if (x < 0 || y < 0 || x >= largura_ || y >= altura_) return false;
  return (Linha(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

void Desenho::Ponto(int x, int y, bool tinta) {
  if (x < 0 || y < 0 || x >= largura_ || y >= altura_) return;
  std::uint8_t& b =
      pontos_[Passo() * static_cast<std::size_t>(y) + static_cast<std::size_t>(x >> 3)];
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
  b = static_cast<std::uint8_t>(tinta ? b | bit : b & ~bit);
}

void Desenho::Retangulo(int x, int y, int largura, int altura, bool tinta) {
  const long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
  const long x1 = std::min<long>(static_cast<long>(x) + largura, largura_);
  const long y1 = std::min<long>(static_cast<long>(y) + altura, altura_);
  if (x0 >= x1 || y0 >= y1) return;
  // The same bytes in every row: the partial bytes at either end as masks, whole bytes between.
  const std::size_t primeiro = static_cast<std::size_t>(x0 >> 3);
  const std::size_t ultimo = static_cast<std::size_t>((x1 - 1) >> 3);
  const auto cabeca = static_cast<std::uint8_t>(0xFF >> (x0 & 7));
  const auto cauda = static_cast<std::uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  const std::size_t passo = Passo();
  std::uint8_t* linha = pontos_.data() + passo * static_cast<std::size_t>(y0);
  for (long j = y0; j < y1; ++j, linha += passo) {
    if (primeiro == ultimo) {
      const auto m = static_cast<std::uint8_t>(cabeca & cauda);
      linha[primeiro] =
          static_cast<std::uint8_t>(tinta ? linha[primeiro] | m : linha[primeiro] & ~m);
      continue;
    }
    linha[primeiro] =
        static_cast<std::uint8_t>(tinta ? linha[primeiro] | cabeca : linha[primeiro] & ~cabeca);
    std::fill(linha + primeiro + 1, linha + ultimo, tinta ? 0xFF : 0x00);
    linha[ultimo] =
        static_cast<std::uint8_t>(tinta ? linha[ultimo] | cauda : linha[ultimo] & ~cauda);
  }
}

bool Desenho::TemTinta(int x, int y, int largura, int altura) const {
  const long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
  const long x1 = std::min<long>(static_cast<long>(x) + largura, largura_);
  const long y1 = std::min<long>(static_cast<long>(y) + altura, altura_);
  for (long j = y0; j < y1; ++j) {
    const std::uint8_t* linha = Linha(static_cast<int>(j));
    for (long i = x0; i < x1; ++i) {
      if ((i & 7) == 0 && i + 8 <= x1) {
        if (linha[i >> 3]) return true;
        i += 7;
        continue;
      }
      if (linha[i >> 3] & (0x80 >> (i & 7))) return true;
    }
  }
  return false;
}

void Desenho::OuLinha(int x, int y, const std::uint8_t* bits, int n) {
  if (y < 0 || y >= altura_ || n <= 0) return;
  std::uint8_t* linha = pontos_.data() + Passo() * static_cast<std::size_t>(y);
  if (x >= 0 && static_cast<long>(x) + n <= largura_) {
    // Whole source bytes shifted into place; the bits past n are clear in a picture's rows.
    const int desloca = x & 7;
    std::uint8_t* destino = linha + (x >> 3);
    const int bytes = (n + 7) / 8;
    const std::uint8_t* fim = linha + Passo();
    for (int i = 0; i < bytes; ++i) {
      const std::uint8_t b = bits[i];
      if (!b) continue;
      destino[i] = static_cast<std::uint8_t>(destino[i] | (b >> desloca));
      if (desloca && destino + i + 1 < fim)
        destino[i + 1] = static_cast<std::uint8_t>(destino[i + 1] | (b << (8 - desloca)));
    }
    return;
  }
  for (int u = 0; u < n; ++u) {
    if (bits[u >> 3] & (0x80 >> (u & 7))) Ponto(x + u, y);
  }
}

void Desenho::Prepara(int altura) {
  if (altura > altura_ && altura <= kLadoMaximo &&
      static_cast<long>(largura_) * altura <= kPontosMaximos)
    pontos_.reserve(Passo() * static_cast<std::size_t>(altura));
}

bool Desenho::Estica(int altura) {
  if (altura <= altura_) return true;
  if (largura_ == 0 || altura > kLadoMaximo ||
      static_cast<long>(largura_) * altura > kPontosMaximos)
    return false;
  altura_ = altura;
  pontos_.resize(Passo() * static_cast<std::size_t>(altura), 0);
  return true;
}

void Desenho::Encurta(int altura) {
  if (altura <= 0 || altura >= altura_) return;
  altura_ = altura;
  pontos_.resize(Passo() * static_cast<std::size_t>(altura));
  if (pontos_.capacity() > 2 * pontos_.size()) pontos_.shrink_to_fit();
}

void Desenho::MeiaVolta() {
  Desenho virado(largura_, altura_);
  if (largura_ % 8 == 0) {
    // Whole bytes: the rows in reverse order, each row's bytes reversed and their bits too.
    static const auto kReverso = [] {
      std::array<std::uint8_t, 256> t{};
      for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
      }
      return t;
    }();
    const std::size_t passo = Passo();
    for (int y = 0; y < altura_; ++y) {
      const std::uint8_t* origem = Linha(y);
      std::uint8_t* destino =
          virado.pontos_.data() + passo * static_cast<std::size_t>(altura_ - 1 - y);
      for (std::size_t i = 0; i < passo; ++i) destino[passo - 1 - i] = kReverso[origem[i]];
    }
  } else {
    for (int y = 0; y < altura_; ++y) {
      const std::uint8_t* linha = Linha(y);
      for (int x = 0; x < largura_; ++x) {
        if (linha[x >> 3] & (0x80 >> (x & 7))) virado.Ponto(largura_ - 1 - x, altura_ - 1 - y);
      }
    }
  }
  pontos_ = std::move(virado.pontos_);
}

namespace interno {

namespace {

// Where the field's point (u, v) lands, turned `r` quarter turns clockwise about the anchor
// (picture rows grow downwards, so a clockwise turn takes (a, b) to (-b, a)).
void Gira(const Campo& c, int u, int v, int& x, int& y) {
  const int a = u - c.ancoraX, b = v - c.ancoraY;
  switch (c.rotacao & 3) {
    case 0:
      x = c.x + a;
      y = c.y + b;
      break;
    case 1:
      x = c.x - b;
      y = c.y + a;
      break;
    case 2:
      x = c.x - a;
      y = c.y - b;
      break;
    default:
      x = c.x + b;
      y = c.y - a;
      break;
  }
}

}  // namespace

Caixa Cobre(const Campo& c) {
  int xa, ya, xb, yb;
  Gira(c, 0, 0, xa, ya);
  Gira(c, c.desenho.Largura() - 1, c.desenho.Altura() - 1, xb, yb);
  return {std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1, std::max(ya, yb) + 1};
}

void Cola(Desenho& destino, const Campo& c) {
  const int w = c.desenho.Largura(), h = c.desenho.Altura();
  if (c.rotacao == 0 && !c.reverso) {
    // The common case row by row, a byte of the field at a time (blank bytes skipped),
    // leaving out what falls outside.
    const int x0 = c.x - c.ancoraX, y0 = c.y - c.ancoraY;
    for (int v = std::max(0, -y0); v < h && y0 + v < destino.Altura(); ++v)
      destino.OuLinha(x0, y0 + v, c.desenho.Linha(v), w);
    return;
  }
  for (int v = 0; v < h; ++v) {
    for (int u = 0; u < w; ++u) {
      int x, y;
      Gira(c, u, v, x, y);
      const bool tinta = c.desenho.Tinta(u, v);
      if (c.reverso) {
        destino.Ponto(x, y, !tinta);
      } else if (tinta) {
        destino.Ponto(x, y);
      }
    }
  }
}

std::optional<long> Numero(std::string_view s) {
  std::size_t i = 0;
  bool negativo = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negativo = s[0] == '-';
    i = 1;
  }
  if (i >= s.size() || s.size() - i > 9) return std::nullopt;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return negativo ? -v : v;
}

std::vector<std::string_view> Separa(std::string_view s, char sep) {
  std::vector<std::string_view> r;
  std::size_t inicio = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      r.push_back(s.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  }
  return r;
}

std::string Byte(unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (b > 0x20 && b < 0x7F) return std::string("'") + static_cast<char>(b) + "'";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 0xF];
}

std::string Trecho(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r;
  for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b >= 0x7F) {
      r += "\\x";
      r += kHex[b >> 4];
      r += kHex[b & 0xF];
    } else {
      r += static_cast<char>(b);
    }
  }
  if (s.size() > 40) r += "...";
  return r;
}

bool Reserva(Resultado& r, long pontos) {
  if (pontos < 0 || r.pontosDesenhados + pontos > kPontosPorFluxo) return false;
  r.pontosDesenhados += pontos;
  return true;
}

bool Entrega(Resultado& r, const Opcoes& o, Pagina&& p) {
  if (r.desenhadas >= kPaginasMaximas || p.desenho.Vazio()) return false;
  if (!Reserva(r, static_cast<long>(p.desenho.Largura()) * p.desenho.Altura())) return false;
  ++r.desenhadas;
  if (o.entrega) {
    o.entrega(std::move(p));
  } else {
    r.paginas.push_back(std::move(p));
  }
  return true;
}

std::string NaoEntregue(const Resultado& r, const std::string& demais) {
  return r.desenhadas >= kPaginasMaximas
             ? demais
             : "o documento passa de " + std::to_string(kPontosPorFluxo / 1000000) +
                   " milhões de pontos desenhados: o resto não é desenhado";
}

std::string Excesso(long largura, long altura, int pontosPorPolegada) {
  auto mm = [&](long pontos) { return std::to_string(pontos * 254 / (10L * pontosPorPolegada)); };
  const long ladoMm = kLadoMaximo * 254L / (10L * pontosPorPolegada);
  return "desenho de " + mm(largura) + " x " + mm(altura) + " mm: maior que o limite de " +
         std::to_string(ladoMm) + " mm de lado e " + std::to_string(kPontosMaximos / 1000000) +
         " milhões de pontos";
}

void Avisos::operator()(std::size_t posicao, std::string texto) {
  if (destino_.size() < kAvisosMaximos) {
    destino_.push_back({base_ + posicao, std::move(texto)});
  } else if (destino_.size() == kAvisosMaximos) {
    destino_.push_back({base_ + posicao, "mais avisos a partir daqui não são listados"});
  }
}

}  // namespace interno
}  // namespace quorvelt::previa
