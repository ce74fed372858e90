// The resident fonts' glyphs. Shapes drawn for this twin on a 5 by 7 grid in the manner of a
// dot-matrix printer's draft font, with a row above for capitals' accents and two below for
// descenders; each font scales the grid to its own cell.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "twin/preview/Interno.h"

namespace quorvelt::previa::interno {

namespace {

struct Glifo {
  char c;
  bool desce;          // drawn two rows lower: the letter has a descender
  const char* linhas;  // 7 rows of 5, '#' inked
};

// clang-format off
constexpr Glifo kGlifos[] = {
  {' ', false, "..................................."},
  {'!', false, "..#....#....#....#....#.........#.."},
  {'"', false, ".#.#..#.#.........................."},
  {'#', false, ".#.#..#.#.#####.#.#.#####.#.#..#.#."},
  {'$', false, "..#...#####.#...###...#.#####...#.."},
  {'%', false, "##...##..#...#...#...#...#..##...##"},
  {'&', false, ".##..#..#.#.#...#...#.#.##..#..##.#"},
  {'\'', false, "..#....#..........................."},
  {'(', false, "...#...#...#....#....#.....#.....#."},
  {')', false, ".#.....#.....#....#....#...#...#..."},
  {'*', false, ".......#..#.#.#.###.#.#.#..#......."},
  {'+', false, ".......#....#..#####..#....#......."},
  {',', false, "....................##....#...#...."},
  {'-', false, "...............#####..............."},
  {'.', false, ".........................##...##..."},
  {'/', false, ".........#...#...#...#...#........."},
  {'0', false, ".###.#...##..###.#.###..##...#.###."},
  {'1', false, "..#...##....#....#....#....#...###."},
  {'2', false, ".###.#...#....#...#...#...#...#####"},
  {'3', false, "#####...#...#.....#.....##...#.###."},
  {'4', false, "...#...##..#.#.#..#.#####...#....#."},
  {'5', false, "######....####.....#....##...#.###."},
  {'6', false, "..##..#...#....####.#...##...#.###."},
  {'7', false, "#####....#...#...#...#....#....#..."},
  {'8', false, ".###.#...##...#.###.#...##...#.###."},
  {'9', false, ".###.#...##...#.####....#...#..##.."},
  {':', false, "......##...##.........##...##......"},
  {';', false, "......##...##.........##....#...#.."},
  {'<', false, "...#...#...#...#.....#.....#.....#."},
  {'=', false, "..........#####.....#####.........."},
  {'>', false, ".#.....#.....#.....#...#...#...#..."},
  {'?', false, ".###.#...#....#...#...#.........#.."},
  {'@', false, ".###.#...#....#.##.##.#.##.#.#.###."},
  {'A', false, ".###.#...##...#######...##...##...#"},
  {'B', false, "####.#...##...#####.#...##...#####."},
  {'C', false, ".###.#...##....#....#....#...#.###."},
  {'D', false, "###..#..#.#...##...##...##..#.###.."},
  {'E', false, "######....#....####.#....#....#####"},
  {'F', false, "######....#....####.#....#....#...."},
  {'G', false, ".###.#...##....#.####...##...#.####"},
  {'H', false, "#...##...##...#######...##...##...#"},
  {'I', false, ".###...#....#....#....#....#...###."},
  {'J', false, "..###...#....#....#....#.#..#..##.."},
  {'K', false, "#...##..#.#.#..##...#.#..#..#.#...#"},
  {'L', false, "#....#....#....#....#....#....#####"},
  {'M', false, "#...###.###.#.##.#.##...##...##...#"},
  {'N', false, "#...##...###..##.#.##..###...##...#"},
  {'O', false, ".###.#...##...##...##...##...#.###."},
  {'P', false, "####.#...##...#####.#....#....#...."},
  {'Q', false, ".###.#...##...##...##.#.##..#..##.#"},
  {'R', false, "####.#...##...#####.#.#..#..#.#...#"},
  {'S', false, ".#####....#.....###.....#....#####."},
  {'T', false, "#####..#....#....#....#....#....#.."},
  {'U', false, "#...##...##...##...##...##...#.###."},
  {'V', false, "#...##...##...##...##...#.#.#...#.."},
  {'W', false, "#...##...##...##.#.##.#.##.#.#.#.#."},
  {'X', false, "#...##...#.#.#...#...#.#.#...##...#"},
  {'Y', false, "#...##...#.#.#...#....#....#....#.."},
  {'Z', false, "#####....#...#...#...#...#....#####"},
  {'[', false, ".###..#....#....#....#....#....###."},
  {'\\', false, ".....#.....#.....#.....#.....#....."},
  {']', false, ".###....#....#....#....#....#..###."},
  {'^', false, "..#...#.#.#...#...................."},
  {'_', false, "..............................#####"},
  {'`', false, ".#.....#..........................."},
  {'a', false, "...........###.....#.#####...#.####"},
  {'b', false, "#....#....#.##.##..##...##...#####."},
  {'c', false, "...........###.#....#....#...#.###."},
  {'d', false, "....#....#.##.##..###...##...#.####"},
  {'e', false, "...........###.#...#######.....###."},
  {'f', false, "..##..#..#.#...###...#....#....#..."},
  {'g', true,  ".#####...##...#.####....##...#.###."},
  {'h', false, "#....#....#.##.##..##...##...##...#"},
  {'i', false, "..#........##....#....#....#...###."},
  {'j', true, "...#........##....#....#.#..#..##.."},
  {'k', false, "#....#....#..#.#.#..##...#.#..#..#."},
  {'l', false, ".##....#....#....#....#....#...###."},
  {'m', false, "..........##.#.#.#.##.#.##...##...#"},
  {'n', false, "..........#.##.##..##...##...##...#"},
  {'o', false, "...........###.#...##...##...#.###."},
  {'p', true,  "####.#...##...#####.#....#....#...."},
  {'q', true,  ".#####...##...#.####....#....#....#"},
  {'r', false, "..........#.##.##..##....#....#...."},
  {'s', false, "...........###.#.....###.....#####."},
  {'t', false, ".#....#...###..#....#....#..#..##.."},
  {'u', false, "..........#...##...##...##..##.##.#"},
  {'v', false, "..........#...##...##...#.#.#...#.."},
  {'w', false, "..........#...##...##.#.##.#.#.#.#."},
  {'x', false, "..........#...#.#.#...#...#.#.#...#"},
  {'y', true,  "#...##...##...#.####....##...#.###."},
  {'z', false, "..........#####...#...#...#...#####"},
  {'{', false, "...#...#....#...#.....#....#.....#."},
  {'|', false, "..#....#....#....#....#....#....#.."},
  {'}', false, ".#.....#....#.....#...#....#...#..."},
  {'~', false, "...........#...#.#.#...#..........."},
};
// clang-format on

enum class Acento { Nenhum, Agudo, Grave, Circunflexo, Til, Trema, Anel, Cedilha };

// Each mark in two rows over a small letter, and in one over a capital (the row above it).
constexpr const char* kAcentos[] = {
    "..........",  // none
    "...#...#..",  // acute
    ".#.....#..",  // grave
    "..#...#.#.",  // circumflex
    ".##.##..#.",  // tilde
    ".#.#......",  // diaeresis
    "..#...#.#.",  // ring (drawn as a small cap)
    "..........",
};
constexpr const char* kAcentosMaiusculas[] = {
    ".....", "...##", "##...", ".###.", "##.##", ".#.#.", "..#..", ".....",
};

// Windows-1252 letters with a mark: the base letter and the mark.
struct Composto {
  unsigned char codigo;
  char base;
  Acento acento;
};

constexpr Composto kCompostos[] = {
    {0xC0, 'A', Acento::Grave},       {0xC1, 'A', Acento::Agudo},
    {0xC2, 'A', Acento::Circunflexo}, {0xC3, 'A', Acento::Til},
    {0xC4, 'A', Acento::Trema},       {0xC5, 'A', Acento::Anel},
    {0xC7, 'C', Acento::Cedilha},     {0xC8, 'E', Acento::Grave},
    {0xC9, 'E', Acento::Agudo},       {0xCA, 'E', Acento::Circunflexo},
    {0xCB, 'E', Acento::Trema},       {0xCC, 'I', Acento::Grave},
    {0xCD, 'I', Acento::Agudo},       {0xCE, 'I', Acento::Circunflexo},
    {0xCF, 'I', Acento::Trema},       {0xD1, 'N', Acento::Til},
    {0xD2, 'O', Acento::Grave},       {0xD3, 'O', Acento::Agudo},
    {0xD4, 'O', Acento::Circunflexo}, {0xD5, 'O', Acento::Til},
    {0xD6, 'O', Acento::Trema},       {0xD9, 'U', Acento::Grave},
    {0xDA, 'U', Acento::Agudo},       {0xDB, 'U', Acento::Circunflexo},
    {0xDC, 'U', Acento::Trema},       {0xDD, 'Y', Acento::Agudo},
    {0xE0, 'a', Acento::Grave},       {0xE1, 'a', Acento::Agudo},
    {0xE2, 'a', Acento::Circunflexo}, {0xE3, 'a', Acento::Til},
    {0xE4, 'a', Acento::Trema},       {0xE5, 'a', Acento::Anel},
    {0xE7, 'c', Acento::Cedilha},     {0xE8, 'e', Acento::Grave},
    {0xE9, 'e', Acento::Agudo},       {0xEA, 'e', Acento::Circunflexo},
    {0xEB, 'e', Acento::Trema},       {0xEC, 'i', Acento::Grave},
    {0xED, 'i', Acento::Agudo},       {0xEE, 'i', Acento::Circunflexo},
    {0xEF, 'i', Acento::Trema},       {0xF1, 'n', Acento::Til},
    {0xF2, 'o', Acento::Grave},       {0xF3, 'o', Acento::Agudo},
    {0xF4, 'o', Acento::Circunflexo}, {0xF5, 'o', Acento::Til},
    {0xF6, 'o', Acento::Trema},       {0xF9, 'u', Acento::Grave},
    {0xFA, 'u', Acento::Agudo},       {0xFB, 'u', Acento::Circunflexo},
    {0xFC, 'u', Acento::Trema},       {0xFD, 'y', Acento::Agudo},
    {0xFF, 'y', Acento::Trema},
};

// The grid of a cell: 6 columns (5 and a space) by 11 rows (1 for a capital's accent, 7, 2
// descending, 1 of space), so a capital's ink starts a twelfth of the cell below its top.
constexpr int kColunas = 6, kLinhas = 11;
using Grade = std::array<std::array<bool, kColunas>, kLinhas>;

const Glifo* Procura(char c) {
  for (const auto& g : kGlifos) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

void Poe(Grade& g, const Glifo& glifo, int deslocamento) {
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 5; ++c) {
      const char ch = glifo.linhas[r * 5 + c];
      if (ch == '\0') return;  // a short row list draws what it has
      if (ch == '#')
        g[static_cast<std::size_t>(r + deslocamento)][static_cast<std::size_t>(c)] = true;
    }
  }
}

Grade Monta(char32_t codigo) {
  Grade g{};
  if (codigo == 0x20 || codigo == 0xA0) return g;
  // The few marks of the Windows table over 0x80 that a salon's texts use.
  if (codigo == 0x20AC) {  // euro
    for (int r = 2; r <= 6; ++r) g[static_cast<std::size_t>(r)][0] = true;
    g[1][1] = g[1][2] = g[1][3] = g[7][1] = g[7][2] = g[7][3] = true;
    g[3][0] = g[3][1] = g[3][2] = g[5][0] = g[5][1] = g[5][2] = true;
    return g;
  }
  if (codigo > 0x20 && codigo < 0x7F) {
    if (const Glifo* glifo = Procura(static_cast<char>(codigo))) {
      Poe(g, *glifo, glifo->desce ? 3 : 1);
      return g;
    }
  }
  for (const auto& k : kCompostos) {
    if (static_cast<char32_t>(k.codigo) != codigo) continue;
    const Glifo* glifo = Procura(k.base);
    Poe(g, *glifo, 1);
    const bool maiuscula = k.base >= 'A' && k.base <= 'Z';
    if (k.acento == Acento::Cedilha) {
      g[8][2] = true;
      g[9][1] = g[9][2] = true;
    } else if (maiuscula) {
      for (int c = 0; c < 5; ++c)
        g[0][static_cast<std::size_t>(c)] =
            kAcentosMaiusculas[static_cast<int>(k.acento)][c] == '#';
    } else {
      // Over a small letter the mark takes the two rows above its body, which its own dot
      // (i) gives up.
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 5; ++c) {
          auto& dot = g[static_cast<std::size_t>(1 + r)][static_cast<std::size_t>(c)];
          dot = kAcentos[static_cast<int>(k.acento)][r * 5 + c] == '#';
        }
      }
    }
    return g;
  }
  if (codigo == 0xB0 || codigo == 0xBA || codigo == 0xAA) {  // degree and ordinal signs
    g[1][1] = g[1][2] = g[1][3] = g[2][1] = g[2][3] = g[3][1] = g[3][2] = g[3][3] = true;
    if (codigo != 0xB0) g[5][1] = g[5][2] = g[5][3] = true;
    return g;
  }
  // A character the font lacks: an empty box, so it is seen and not mistaken for a blank.
  for (int r = 1; r <= 7; ++r)
    g[static_cast<std::size_t>(r)][0] = g[static_cast<std::size_t>(r)][4] = true;
  for (int c = 0; c < 5; ++c)
    g[1][static_cast<std::size_t>(c)] = g[7][static_cast<std::size_t>(c)] = true;
  return g;
}

// The box-drawing characters of the DOS tables: which arms leave the centre of the cell (left,
// right, up, down) and whether they are double.
struct Caixa {
  char32_t codigo;
  const char* bracos;  // "lrud": '-' none, 's' single, 'd' double
};
constexpr Caixa kCaixas[] = {
    {0x2500, "ss--"}, {0x2502, "--ss"}, {0x250C, "-s-s"}, {0x2510, "s--s"}, {0x2514, "-ss-"},
    {0x2518, "s-s-"}, {0x251C, "-sss"}, {0x2524, "s-ss"}, {0x252C, "ss-s"}, {0x2534, "sss-"},
    {0x253C, "ssss"}, {0x2550, "dd--"}, {0x2551, "--dd"}, {0x2552, "-d-s"}, {0x2553, "-s-d"},
    {0x2554, "-d-d"}, {0x2555, "d--s"}, {0x2556, "s--d"}, {0x2557, "d--d"}, {0x2558, "-ds-"},
    {0x2559, "-sd-"}, {0x255A, "-dd-"}, {0x255B, "d-s-"}, {0x255C, "s-d-"}, {0x255D, "d-d-"},
    {0x255E, "-dss"}, {0x255F, "-sdd"}, {0x2560, "-ddd"}, {0x2561, "d-ss"}, {0x2562, "s-dd"},
    {0x2563, "d-dd"}, {0x2564, "dd-s"}, {0x2565, "ss-d"}, {0x2566, "dd-d"}, {0x2567, "dds-"},
    {0x2568, "ssd-"}, {0x2569, "ddd-"}, {0x256A, "ddss"}, {0x256B, "ssdd"}, {0x256C, "dddd"},
    {0x256D, "-s-s"}, {0x256E, "s--s"}, {0x256F, "s-s-"}, {0x2570, "-ss-"},
};

// Draws a box-drawing or block character over the whole cell, so neighbours join; false for
// any other character.
bool Grafico(Desenho& d, char32_t c, int x, int y, Celula cel) {
  const int w = cel.largura, h = cel.altura;
  const int t = std::max(1, h / 12);  // a line's thickness
  const int cx = x + w / 2 - t / 2, cy = y + h / 2 - t / 2;
  for (const auto& k : kCaixas) {
    if (k.codigo != c) continue;
    auto braco = [&](int lado, char tipo) {
      if (tipo == '-') return;
      const int afasta = tipo == 'd' ? 2 * t : 0;
      const int deslocamentos[2] = {-afasta, afasta};
      for (int j = tipo == 'd' ? 0 : 1; j < 2; ++j) {
        const int desloca = tipo == 'd' ? deslocamentos[j] : 0;
        switch (lado) {
          case 0:  // left
            d.Retangulo(x, cy + desloca, w / 2 + t, t);
            break;
          case 1:  // right
            d.Retangulo(cx, cy + desloca, x + w - cx, t);
            break;
          case 2:  // up
            d.Retangulo(cx + desloca, y, t, h / 2 + t);
            break;
          default:  // down
            d.Retangulo(cx + desloca, cy, t, y + h - cy);
            break;
        }
      }
    };
    for (int lado = 0; lado < 4; ++lado) braco(lado, k.bracos[lado]);
    return true;
  }
  if (c >= 0x2581 && c <= 0x2588) {  // lower blocks, an eighth to whole
    const int a = h * static_cast<int>(c - 0x2580) / 8;
    d.Retangulo(x, y + h - a, w, a);
    return true;
  }
  if (c >= 0x2589 && c <= 0x258F) {  // left blocks, seven eighths to one
    d.Retangulo(x, y, w * static_cast<int>(0x2590 - c) / 8, h);
    return true;
  }
  switch (c) {
    case 0x2580:  // upper half
      d.Retangulo(x, y, w, h / 2);
      return true;
    case 0x2590:  // right half
      d.Retangulo(x + w / 2, y, w - w / 2, h);
      return true;
    case 0x2594:  // upper eighth
      d.Retangulo(x, y, w, std::max(1, h / 8));
      return true;
    case 0x2595:  // right eighth
      d.Retangulo(x + w - std::max(1, w / 8), y, std::max(1, w / 8), h);
      return true;
    case 0x2591:
    case 0x2592:
    case 0x2593: {  // shades: one dot in four, two, three
      const int passo = c == 0x2591 ? 4 : c == 0x2592 ? 2 : 1;
      for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
          const bool tinta =
              c == 0x2593 ? (i + j) % 4 != 0 : (i + j * (passo / 2 + 1)) % passo == 0;
          if (tinta) d.Ponto(x + i, y + j);
        }
      }
      return true;
    }
    case 0x25A0:  // black square
      d.Retangulo(x + w / 6, y + h / 4, w * 2 / 3, h / 2);
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// One character drawn in its cell, rows of up to 64 dots (the high bit leftmost), kept by
// code point, cell and weight: a receipt draws the same few hundred over and over.
struct Chave {
  char32_t c;
  int largura, altura, negrito;
  bool operator==(const Chave&) const = default;
};
struct Hash {
  std::size_t operator()(const Chave& k) const {
    return std::hash<std::uint64_t>()(
        (static_cast<std::uint64_t>(k.c) << 32) ^ (static_cast<std::uint64_t>(k.largura) << 20) ^
        (static_cast<std::uint64_t>(k.altura) << 4) ^ static_cast<std::uint64_t>(k.negrito));
  }
};

void Desenha(Desenho& d, char32_t c, int x, int y, Celula celula, int negrito);

struct GlifoPronto {
  std::vector<std::uint8_t> linhas;
  // The same rows as whole words, the leftmost dot in the top bit: a row placed with one shift.
  std::vector<std::uint64_t> palavras;
  int primeira = 0, ultima = -1;  // the rows that hold ink
};

const GlifoPronto* Pronto(char32_t c, Celula celula, int negrito) {
  const int largura = celula.largura + negrito;
  if (largura > 64 || celula.altura > 256 || celula.largura <= 0 || celula.altura <= 0)
    return nullptr;
  thread_local std::unordered_map<Chave, GlifoPronto, Hash> cache;
  // The one-byte characters of the last cell used, at hand without hashing: a line is mostly
  // one font at one size.
  thread_local struct {
    Celula celula{0, 0};
    int negrito = -1;
    std::array<const GlifoPronto*, 256> glifos{};
    std::size_t geracao = 0;
  } recente;
  thread_local std::size_t geracao = 0;
  const bool mesma = recente.celula.largura == celula.largura &&
                     recente.celula.altura == celula.altura && recente.negrito == negrito &&
                     recente.geracao == geracao;
  if (c < 256 && mesma && recente.glifos[c]) return recente.glifos[c];
  if (!mesma) {
    recente.celula = celula;
    recente.negrito = negrito;
    recente.glifos.fill(nullptr);
    recente.geracao = geracao;
  }
  const Chave k{c, celula.largura, celula.altura, negrito};
  auto it = cache.find(k);
  if (it != cache.end()) {
    if (c < 256) recente.glifos[c] = &it->second;
    return &it->second;
  }
  if (cache.size() > 4096) {
    // A hostile stream's thousand sizes stay bounded; what pointed into the cache is forgotten.
    cache.clear();
    ++geracao;
    recente.glifos.fill(nullptr);
  }
  Desenho g(largura, celula.altura);
  Desenha(g, c, 0, 0, celula, negrito);
  GlifoPronto pronto;
  pronto.linhas.resize(g.Passo() * static_cast<std::size_t>(g.Altura()));
  pronto.primeira = g.Altura();
  const Desenho& feito = g;
  for (int r = 0; r < g.Altura(); ++r) {
    const std::uint8_t* origem = feito.Linha(r);
    std::copy(origem, origem + g.Passo(), pronto.linhas.begin() + static_cast<long>(g.Passo()) * r);
    if (std::any_of(origem, origem + g.Passo(), [](std::uint8_t b) { return b != 0; })) {
      pronto.primeira = std::min(pronto.primeira, r);
      pronto.ultima = r;
    }
  }
  pronto.palavras.resize(static_cast<std::size_t>(g.Altura()));
  for (int r = 0; r < g.Altura(); ++r) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < g.Passo(); ++i)
      w |= static_cast<std::uint64_t>(feito.Linha(r)[i]) << (56 - 8 * i);
    pronto.palavras[static_cast<std::size_t>(r)] = w;
  }
  const GlifoPronto* novo = &cache.emplace(k, std::move(pronto)).first->second;
  if (c < 256) recente.glifos[c] = novo;
  return novo;
}

}  // namespace

void Caractere(Desenho& d, char32_t c, int x, int y, Celula celula, int negrito) {
  // A blank inks nothing: half of a receipt's characters are the spaces that line its prices
  // up.
  if (c == U' ' || c == 0xA0) return;
  if (const GlifoPronto* pronto = Pronto(c, celula, negrito)) {
    const int largura = celula.largura + negrito;
    const std::size_t passo = (static_cast<std::size_t>(largura) + 7) / 8;
    const std::uint8_t* linhas = pronto->linhas.data();
    if (x >= 0 && x + largura <= d.Largura() && y >= 0 && y + celula.altura <= d.Altura()) {
      // Wholly inside: each row's bytes shifted into place.
      const int desloca = x & 7;
      if (largura + desloca <= 64) {
        // The row as one word ORed over the eight bytes from its first: the bits past the
        // glyph are clear, so the bytes after it (the next row's, at a row's end) keep theirs.
        const std::uint8_t* fimDoDesenho = d.Linha(d.Altura() - 1) + d.Passo();
        for (int r = pronto->primeira; r <= pronto->ultima; ++r) {
          std::uint8_t* destino = d.Linha(y + r) + (x >> 3);
          const std::uint64_t w = pronto->palavras[static_cast<std::size_t>(r)] >> desloca;
          if (fimDoDesenho - destino >= 8) {
            std::uint64_t atual;
            std::memcpy(&atual, destino, 8);
            if constexpr (std::endian::native == std::endian::little) {
              atual |= __builtin_bswap64(w);
            } else {
              atual |= w;
            }
            std::memcpy(destino, &atual, 8);
          } else {
            for (std::ptrdiff_t i = 0; i < fimDoDesenho - destino; ++i)
              destino[i] = static_cast<std::uint8_t>(destino[i] | (w >> (56 - 8 * i)));
          }
        }
        return;
      }
      const std::size_t bytes = passo;
      for (int r = pronto->primeira; r <= pronto->ultima; ++r) {
        const std::uint8_t* origem = linhas + passo * static_cast<std::size_t>(r);
        std::uint8_t* destino = d.Linha(y + r) + (x >> 3);
        const std::uint8_t* fim = d.Linha(y + r) + d.Passo();
        for (std::size_t i = 0; i < bytes; ++i) {
          const std::uint8_t b = origem[i];
          if (!b) continue;
          destino[i] = static_cast<std::uint8_t>(destino[i] | (b >> desloca));
          if (desloca && destino + i + 1 < fim)
            destino[i + 1] = static_cast<std::uint8_t>(destino[i + 1] | (b << (8 - desloca)));
        }
      }
      return;
    }
    for (int r = pronto->primeira; r <= pronto->ultima; ++r)
      d.OuLinha(x, y + r, linhas + passo * static_cast<std::size_t>(r), largura);
    return;
  }
  Desenha(d, c, x, y, celula, negrito);
}

namespace {

void Desenha(Desenho& d, char32_t c, int x, int y, Celula celula, int negrito) {
  if (c >= 0x2500 && c < 0x2600 && Grafico(d, c, x, y, celula)) return;
  // The grids of the one-byte range are built once: a receipt draws thousands of them.
  static const std::array<Grade, 256> kGrades = [] {
    std::array<Grade, 256> t{};
    for (char32_t k = 0; k < 256; ++k) t[k] = Monta(k);
    return t;
  }();
  const Grade g = c < 256 ? kGrades[c] : Monta(c);
  for (int r = 0; r < kLinhas; ++r) {
    const int y0 = y + r * celula.altura / kLinhas, y1 = y + (r + 1) * celula.altura / kLinhas;
    const auto& linha = g[static_cast<std::size_t>(r)];
    for (int k = 0; k < kColunas; ++k) {
      if (!linha[static_cast<std::size_t>(k)]) continue;
      // A run of inked grid cells is one rectangle.
      int fimDaCorrida = k;
      while (fimDaCorrida + 1 < kColunas && linha[static_cast<std::size_t>(fimDaCorrida + 1)])
        ++fimDaCorrida;
      const int x0 = x + k * celula.largura / kColunas;
      const int ultimo = x + fimDaCorrida * celula.largura / kColunas;
      const int x1 = x + (fimDaCorrida + 1) * celula.largura / kColunas;
      d.Retangulo(x0, y0, ultimo - x0 + std::max(x1 - ultimo, 1) + negrito, std::max(y1 - y0, 1));
      k = fimDaCorrida;
    }
  }
}

}  // namespace

std::size_t CabemCaracteres(int larguraCelula, int maxPontos) {
  return larguraCelula <= 0 ? 0 : static_cast<std::size_t>(maxPontos / larguraCelula);
}

Desenho Texto(std::u32string_view texto, Celula celula, int multH, int multV, int negrito,
              int maxPontos) {
  const Celula c{celula.largura * multH, celula.altura * multV};
  const std::size_t n = std::min(texto.size(), CabemCaracteres(c.largura, maxPontos));
  Desenho d(static_cast<int>(n) * c.largura, c.altura);
  if (d.Vazio()) return d;
  for (std::size_t i = 0; i < n; ++i)
    Caractere(d, texto[i], static_cast<int>(i) * c.largura, 0, c, negrito);
  return d;
}

std::u32string Decodifica(std::string_view bytes, int tabela) {
  std::u32string r;
  r.reserve(bytes.size());
  for (char b : bytes) r += NaTabela(tabela, static_cast<unsigned char>(b));
  return r;
}

}  // namespace quorvelt::previa::interno
