// ESC/POS as the common printers print it, read by the command reference: text laid out a line
// at a time in the current font and print mode (every character standing on the line's
// baseline, the line aligned and fed when it ends), bit and raster images, bar codes and QR
// codes, the drawer pulse marked in the margin, the piece of paper ending at a cut or, for the
// check leaf, at the form feed. A command is skipped by its own length; one the twin does not
// know is named once among the warnings and never drawn as text.
//
// Two papers: the receipt roll (font A 12 x 24 dots, font B 9 x 17, at 203 dots an inch, 48
// columns of font A on 80 mm, 36 on the tip slip printer's roll) and the check leaf of the
// check printer (ESC c 0 with the slip selected, 144 dots an inch, ejected at the form feed).

#include <algorithm>
#include <set>

#include "devices/EscPos.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa {

using namespace interno;
using namespace escpos;

namespace {

// FS: the commands of two-byte characters and of the images kept in the printer.
constexpr unsigned char kFs = 0x1C;
constexpr Celula kFolhaA{kPassoFonteA, 20}, kFolhaB{kPassoFonteB, 16};
constexpr Celula kRoloA{12, 24}, kRoloB{9, 17};
constexpr int kRoloPontosPorPolegada = 203;
constexpr int kRoloColunas = 48;
// The picture of a roll piece has this much blank each side of the print area: the drawer
// pulse is marked there.
constexpr int kMargemRolo = 16;
// A raster image or bar code wider than the print area is cut; one taller than this is not
// drawn (no receipt is a metre and a half of picture).
constexpr long kImagemPontosMaximos = kPontosMaximos;

struct Papel {
  bool folha = false;
  int area = kRoloColunas * kRoloA.largura;  // the print area's width, dots
  int margem = kMargemRolo;                  // blank each side in the picture
  int pontosPorPolegada = kRoloPontosPorPolegada;
  Celula a = kRoloA, b = kRoloB;
};

// One character or image waiting in the line, laid out left to right from the line's start.
struct Item {
  int x = 0, largura = 0, altura = 0;
  char32_t c = 0;   // a character, or 0 for an image
  Celula celula{};  // its cell (the character's own, before spacing)
  bool negrito = false, reverso = false, invertido = false, girado = false;
  int sublinhado = 0;
  int imagem = -1;  // an ESC * image: its index among the line's images
};

class Leitor {
 public:
  Leitor(Resultado& r, const Opcoes& o, std::size_t base, int colunasRolo, int dpiRolo)
      : r_(r), o_(o), aviso_(r.avisos, base) {
    rolo_.area = colunasRolo * kRoloA.largura;
    rolo_.pontosPorPolegada = dpiRolo;
    papel_ = rolo_;
    Inicia();
  }

  // On the check printer's port the document starts on the leaf.
  void NaFolha() {
    papel_ = Folha();
    espaco_ = kEspacoPadrao;
  }

  // Reads to the end, or (ateFolha) up to the end of the first check leaf; returns how far.
  std::size_t Le(std::string_view b, bool ateFolha) {
    b_ = b;
    std::size_t i = 0;
    while (i < b.size()) {
      pos_ = i;
      const auto c = static_cast<unsigned char>(b[i]);
      std::size_t usados = 1;
      if (c == quorvelt::escpos::kEsc || c == quorvelt::escpos::kGs ||
          c == quorvelt::escpos::kDle || c == kFs) {
        usados = Comando(i);
        if (usados == 0) {
          aviso_(pos_, "comando incompleto no fim do documento");
          break;
        }
      } else if (c == '\n') {
        Linha(true);
      } else if (c == '\r') {
        // Carriage return: with automatic line feed off, as the printers leave it, nothing.
      } else if (c == '\f') {
        const bool eraFolha = papel_.folha;
        Linha(false);
        Termina();
        if (eraFolha) {
          papel_ = rolo_;
          if (ateFolha) return i + 1;
        }
      } else if (c == '\t') {
        Tabula();
      } else if (c == 0x07 || c == 0x00 || c == 0x18) {
        // The buzzer, padding and CAN (the line buffer is cleared).
        if (c == 0x18) linha_.clear(), imagens_.clear(), x_ = 0;
      } else if (c < 0x20 || c == 0x7F) {
        Nomeia("caractere de controle " + Byte(c));
      } else {
        Caractere(c);
      }
      i += usados;
    }
    Linha(false);
    Termina();
    return b.size();
  }

 private:
  int P(std::size_t k) const {
    const std::size_t i = pos_ + k;
    return i < b_.size() ? static_cast<unsigned char>(b_[i]) : -1;
  }
  // Whether the command's first `n` bytes are all there.
  bool Tem(std::size_t n) const { return pos_ + n <= b_.size(); }
  int U16(std::size_t k) const { return P(k) + 256 * P(k + 1); }

  void Nomeia(const std::string& nome) {
    if (nomeados_.insert(nome).second) aviso_(pos_, nome + " não desenhado");
  }
  void Desconhecido(const std::string& nome) {
    if (nomeados_.insert(nome).second) aviso_(pos_, "comando ESC/POS desconhecido: " + nome);
  }

  // The length of a command whose parameters end with a two-byte count (pL pH) at `k`.
  std::size_t ComContagem(std::size_t k) const {
    if (!Tem(k + 2)) return 0;
    const std::size_t n = k + 2 + static_cast<std::size_t>(U16(k));
    return Tem(n) ? n : 0;
  }

  std::size_t Comando(std::size_t i) {
    const auto c = static_cast<unsigned char>(b_[i]);
    if (!Tem(2)) return 0;
    const int a = P(1);
    if (c == quorvelt::escpos::kDle) return Dle(a);
    if (c == kFs) return Fs(a);
    if (c == quorvelt::escpos::kGs) return Gs(a);
    return Esc(a);
  }

  std::size_t Dle(int a) {
    // Real-time status: answered, never printed.
    if (a == quorvelt::escpos::kEot || a == quorvelt::escpos::kEnq) return Tem(3) ? 3 : 0;
    if (a == 0x14) {
      // DLE DC4 fn ...: a real-time pulse to the drawer (fn 1) and the like.
      if (!Tem(3)) return 0;
      const int fn = P(2);
      const std::size_t n = fn == 8 ? 10 : 5;
      if (!Tem(n)) return 0;
      if (fn == 1) Gaveta(P(3));
      return n;
    }
    Desconhecido("DLE " + Byte(static_cast<unsigned char>(a)));
    return 2;
  }

  std::size_t Fs(int a) {
    switch (a) {
      case '&':
      case '.':
        return 2;  // the two-byte character mode, on and off: the tables stay one-byte
      case '!':
      case '-':
      case 'C':
      case 'W':
        return Tem(3) ? 3 : 0;
      case 'S':
      case '?':
        return Tem(4) ? 4 : 0;
      case 'p':
        if (!Tem(4)) return 0;
        Nomeia("imagem guardada na impressora (FS p " + std::to_string(P(2)) + ")");
        return 4;
      case '(':
        if (!Tem(3)) return 0;
        return ComContagem(3);
      case 'q': {
        // FS q n [xL xH yL yH d1...dk]1...n: images kept in the printer, k = x * y * 8.
        if (!Tem(3)) return 0;
        std::size_t k = 3;
        for (int n = P(2); n > 0; --n) {
          if (!Tem(k + 4)) return 0;
          k += 4 + static_cast<std::size_t>(U16(k)) * static_cast<std::size_t>(U16(k + 2)) * 8;
          if (!Tem(k)) return 0;
        }
        Nomeia("gravação de imagem na impressora (FS q)");
        return k;
      }
      default:
        Desconhecido("FS " + Byte(static_cast<unsigned char>(a)));
        return 2;
    }
  }

  std::size_t Gs(int a) {
    switch (a) {
      case '!': {
        if (!Tem(3)) return 0;
        const int n = P(2);
        largura_ = ((n >> 4) & 7) + 1;
        altura_ = (n & 7) + 1;
        return 3;
      }
      case 'B':
        if (!Tem(3)) return 0;
        reverso_ = P(2) & 1;
        return 3;
      case 'L':
        if (!Tem(4)) return 0;
        if (x_ == 0 && linha_.empty()) esquerda_ = std::min(U16(2), papel_.area - 1);
        return 4;
      case 'W':
        if (!Tem(4)) return 0;
        if (x_ == 0 && linha_.empty()) largura_area_ = std::max(1, U16(2));
        return 4;
      case 'V': {
        if (!Tem(3)) return 0;
        const int m = P(2);
        const bool avanca = m >= 65;
        if (avanca && !Tem(4)) return 0;
        Linha(false);
        if (avanca) Avanca(P(3));
        Corte();
        return avanca ? 4 : 3;
      }
      case 'h':
        if (!Tem(3)) return 0;
        alturaBarras_ = std::max(1, P(2));
        return 3;
      case 'w':
        if (!Tem(3)) return 0;
        moduloBarras_ = std::clamp(P(2), 1, 6);
        return 3;
      case 'H':
        if (!Tem(3)) return 0;
        legendaBarras_ = P(2) & 3;
        return 3;
      case 'f':
        if (!Tem(3)) return 0;
        fonteLegenda_ = P(2) & 1;
        return 3;
      case 'k':
        return Barras();
      case 'v':
        return Raster();
      case '(': {
        if (!Tem(3)) return 0;
        const int f = P(2);
        const std::size_t n = ComContagem(3);
        if (n == 0) return 0;
        if (f == 'k') {
          Simbolo2D(pos_ + 5, n - 5);
        } else if (f == 'L') {
          Grafico(pos_ + 5, n - 5);
        }
        return n;
      }
      case '8': {
        // GS 8 L p1 p2 p3 p4 m fn ...: the graphics of GS ( L with a four-byte count.
        if (!Tem(7)) return 0;
        const std::size_t p =
            static_cast<std::size_t>(U16(3)) + (static_cast<std::size_t>(U16(5)) << 16);
        if (!Tem(7 + p)) return 0;
        if (P(2) == 'L') Grafico(pos_ + 7, p);
        return 7 + p;
      }
      case '*': {
        // GS * x y d...: an image kept for GS /, x * 8 dots wide and y * 8 high.
        if (!Tem(4)) return 0;
        const std::size_t n =
            4 + static_cast<std::size_t>(P(2)) * static_cast<std::size_t>(P(3)) * 8;
        if (!Tem(n)) return 0;
        guardada_ = {pos_ + 4, P(2), P(3)};
        return n;
      }
      case '/':
        if (!Tem(3)) return 0;
        ImprimeGuardada(P(2));
        return 3;
      case '$':
      case '\\':
      case 'P':
        return Tem(4) ? 4 : 0;  // page-mode positions, motion units
      case 'a':
      case 'b':
      case 'E':
      case 'I':
      case 'j':
      case 'r':
      case 'T':
        return Tem(3) ? 3 : 0;  // status, smoothing, emphasis, ids, position: nothing to draw
      case '^':
      case 'z':
        return Tem(5) ? 5 : 0;
      case 'g':
        return Tem(6) ? 6 : 0;
      case ':':
      case 'c':
        return 2;
      default:
        Desconhecido("GS " + Byte(static_cast<unsigned char>(a)));
        return 2;
    }
  }

  std::size_t Esc(int a) {
    const int n = P(2);
    switch (a) {
      case '@':
        Linha(false);
        Inicia();
        return 2;
      case '2':
        espaco_ = papel_.folha ? kEspacoPadrao : 30;
        return 2;
      case '3':
        if (!Tem(3)) return 0;
        espaco_ = n;
        return 3;
      case '!':
        if (!Tem(3)) return 0;
        fonteB_ = n & 0x01;
        negrito_ = (n & 0x08) != 0;
        altura_ = n & 0x10 ? 2 : 1;
        largura_ = n & 0x20 ? 2 : 1;
        sublinhado_ = n & 0x80 ? 1 : 0;
        return 3;
      case 'E':
      case 'G':
        if (!Tem(3)) return 0;
        negrito_ = n & 1;
        return 3;
      case '-':
        if (!Tem(3)) return 0;
        sublinhado_ = (n == 1 || n == '1') ? 1 : (n == 2 || n == '2') ? 2 : 0;
        return 3;
      case 'M':
        if (!Tem(3)) return 0;
        fonteB_ = n == 1 || n == '1';
        return 3;
      case 'a':
        if (!Tem(3)) return 0;
        if (x_ == 0 && linha_.empty())
          alinhamento_ = (n == 1 || n == '1') ? 1 : (n == 2 || n == '2') ? 2 : 0;
        return 3;
      case '{':
        if (!Tem(3)) return 0;
        invertido_ = n & 1;
        return 3;
      case 'V':
        if (!Tem(3)) return 0;
        girado_ = n == 1 || n == 2 || n == '1' || n == '2';
        return 3;
      case ' ':
        if (!Tem(3)) return 0;
        espacoDireita_ = n;
        return 3;
      case '$':
        if (!Tem(4)) return 0;
        Posiciona(U16(2));
        return 4;
      case '\\': {
        if (!Tem(4)) return 0;
        int d = U16(2);
        if (d >= 32768) d -= 65536;
        Posiciona(x_ + d);
        return 4;
      }
      case 'J':
        if (!Tem(3)) return 0;
        Linha(false);
        Avanca(n);
        return 3;
      case 'd':
        if (!Tem(3)) return 0;
        Linha(true);
        Avanca(static_cast<long>(std::max(0, n - 1)) * espaco_);
        return 3;
      case 'e':
      case 'K':
        return Tem(3) ? 3 : 0;  // reverse feed: the picture does not run backwards
      case 'C':
        // Page length: n lines at the current spacing, or (n = 0) m inches.
        if (!Tem(3)) return 0;
        if (n == 0) {
          if (!Tem(4)) return 0;
          Comprimento(static_cast<long>(P(3)) * kPontosPorPolegada);
          return 4;
        }
        Comprimento(static_cast<long>(n) * espaco_);
        return 3;
      case 'c': {
        // ESC c 0 n: the paper to print on (4 and 8: the slip and validation, the leaf); ESC c
        // 1, 3, 4, 5: paper for settings, sensors and panel keys.
        if (!Tem(4)) return 0;
        if (n == '0') {
          const bool folha = (P(3) & 0x0C) != 0;
          if (folha != papel_.folha) {
            Linha(false);
            Termina();
            papel_ = folha ? Folha() : rolo_;
          }
        } else if (n < '0' || n > '5') {
          Desconhecido("ESC c " + Byte(static_cast<unsigned char>(n)));
        }
        return 4;
      }
      case 't':
        if (!Tem(3)) return 0;
        if (NomeDaTabela(n)) {
          tabela_ = n;
        } else {
          Nomeia("tabela de caracteres " + std::to_string(n) + " (fica a " + NomeDaTabela(tabela_) +
                 ")");
        }
        return 3;
      case 'R':
        if (!Tem(3)) return 0;
        if (n != 0) Nomeia("conjunto internacional " + std::to_string(n) + " (fica o dos EUA)");
        return 3;
      case '%':
      case '?':
      case '=':
      case 'U':
      case 'r':
      case 'u':
      case 'T':
        return Tem(3) ? 3 : 0;
      case 'L':
        Nomeia("modo de página (desenhado como o modo padrão)");
        return 2;
      case 'S':
      case '<':
      case 'v':
      case 0x0C:
        return 2;
      case 'i':
      case 'm':
        Linha(false);
        Corte();
        return 2;
      case 'W':
        return Tem(10) ? 10 : 0;
      case 'f':
      case 'B':
        return Tem(4) ? 4 : 0;
      case 'p':
        if (!Tem(5)) return 0;
        Gaveta(P(2));
        return 5;
      case '(':
        if (!Tem(3)) return 0;
        return ComContagem(3);
      case 'D': {
        // ESC D n1 ... nk NUL: tab stops in columns.
        std::size_t k = 2;
        tabs_.clear();
        while (Tem(k + 1) && P(k) != 0 && k < 2 + 32) tabs_.push_back(P(k++));
        if (!Tem(k + 1)) return 0;
        return k + 1;
      }
      case '&': {
        // ESC & y c1 c2 [x d1...d(y*x)]...: characters defined by the host.
        if (!Tem(5)) return 0;
        const int y = P(2), c1 = P(3), c2 = P(4);
        std::size_t k = 5;
        for (int ch = c1; ch <= c2 && c2 - c1 < 256; ++ch) {
          if (!Tem(k + 1)) return 0;
          k += 1 + static_cast<std::size_t>(y) * static_cast<std::size_t>(P(k));
        }
        if (!Tem(k)) return 0;
        Nomeia("caracteres definidos pelo programa (ESC &)");
        return k;
      }
      case '*':
        return ImagemDeColunas();
      default:
        Desconhecido("ESC " + Byte(static_cast<unsigned char>(a)));
        return 2;
    }
  }

  // -- state -----------------------------------------------------------------------------

  Papel Folha() const {
    Papel p;
    p.folha = true;
    p.area = kFolhaLargura;
    p.margem = 0;
    p.pontosPorPolegada = kPontosPorPolegada;
    p.a = kFolhaA;
    p.b = kFolhaB;
    return p;
  }

  void Inicia() {
    espaco_ = papel_.folha ? kEspacoPadrao : 30;
    fonteB_ = negrito_ = reverso_ = invertido_ = girado_ = false;
    sublinhado_ = 0;
    largura_ = altura_ = 1;
    espacoDireita_ = 0;
    alinhamento_ = 0;
    esquerda_ = 0;
    largura_area_ = 65535;
    tabela_ = kTabela437;
    tabs_.clear();
    alturaBarras_ = 162;
    moduloBarras_ = 3;
    legendaBarras_ = 0;
    fonteLegenda_ = 0;
    qrModulo_ = 3;
    qrCorrecao_ = 'L';
    qrDados_ = {};
    grafico_ = {};
    x_ = 0;
  }

  // The print area: from the left margin (GS L), as wide as GS W says and the paper allows.
  int Esquerda() const { return std::min(esquerda_, papel_.area - 1); }
  int Area() const { return std::max(1, std::min(largura_area_, papel_.area - Esquerda())); }

  void Comprimento(long pontos) {
    if (pontos < 1) return;
    comprimento_ = static_cast<int>(std::min<long>(pontos, kLadoMaximo));
  }

  // -- the piece of paper ------------------------------------------------------------------

  // The picture being drawn, made when the first thing lands on it.
  Desenho& Peca() {
    if (peca_.Vazio() && !esgotado_) {
      // A leaf is its size; a roll starts short and grows as it is fed.
      const int largura = papel_.area + 2 * papel_.margem;
      const int altura = papel_.folha ? std::max(kFolhaAltura, comprimento_) : 64;
      peca_ = Desenho(largura, std::min<long>(altura, kPontosMaximos / largura));
      if (!papel_.folha) peca_.Prepara(AlturaMaxima());
    }
    return peca_;
  }

  // The longest a roll's picture may grow.
  int AlturaMaxima() const {
    const long largura = papel_.area + 2L * papel_.margem;
    return static_cast<int>(std::min<long>(kLadoMaximo, kPontosMaximos / largura));
  }

  // Whether `altura` more dots fit on this piece at y_; a roll goes on in a new picture, a
  // leaf is at its end (warned once).
  bool Cabe(int altura) {
    if (esgotado_) return false;
    Desenho& p = Peca();
    if (y_ + altura <= p.Altura()) return true;
    if (!papel_.folha && y_ + altura <= AlturaMaxima()) {
      p.Estica(y_ + altura);
      return true;
    }
    if (papel_.folha) {
      if (!avisouFim_) aviso_(pos_, "texto além do fim da folha: não impresso");
      avisouFim_ = true;
      return false;
    }
    if (altura > AlturaMaxima()) return false;
    aviso_(pos_, "tira longa demais para um desenho: continua no próximo");
    Termina();
    Peca();
    return !esgotado_;
  }

  void Avanca(long pontos) {
    if (pontos <= 0) return;
    pendente_ = true;
    y_ = static_cast<int>(std::min<long>(y_ + std::max(0L, pontos), kLadoMaximo + 1));
    if (!papel_.folha && y_ > AlturaMaxima()) {
      Termina();
      y_ = 0;
    }
  }

  void Corte() { Termina(); }

  // Ends the piece: its picture, cut to what was fed on a roll, goes out.
  void Termina() {
    if (pendente_ && !esgotado_) {
      Desenho& p = Peca();
      if (!papel_.folha) {
        // The roll as long as it was fed, blank paper included.
        p.Estica(std::min(y_, AlturaMaxima()));
        p.Encurta(std::clamp(y_, 1, p.Altura()));
      }
      Pagina pg;
      pg.desenho = std::move(p);
      pg.pontosPorPolegada = papel_.pontosPorPolegada;
      if (!Entrega(r_, o_, std::move(pg))) {
        aviso_(pos_, NaoEntregue(r_, "papéis demais: a partir deste não são desenhados"));
        esgotado_ = true;
      }
    }
    peca_ = Desenho();
    y_ = 0;
    linhaNaPeca_ = 0;
    pendente_ = avisouFim_ = false;
  }

  // -- the line ----------------------------------------------------------------------------

  Celula Fonte() const { return fonteB_ ? papel_.b : papel_.a; }

  void Caractere(unsigned char b) {
    if (esgotado_) return;  // past the budget the rest is only read through
    const Celula f = Fonte();
    Celula celula{f.largura * largura_, f.altura * altura_};
    if (girado_) std::swap(celula.largura, celula.altura);
    Item* it = Poe(celula.largura + espacoDireita_ * largura_, celula.altura);
    if (!it) return;
    it->c = NaTabela(tabela_, b);
    if (it->c == 0) it->c = 0xFFFD;  // a byte the table leaves empty: the box of a missing glyph
    it->celula = celula;
    it->negrito = negrito_;
    it->reverso = reverso_;
    it->invertido = invertido_;
    it->girado = girado_;
    it->sublinhado = sublinhado_;
  }

  // The place in the line for a character or image `largura` dots wide, made in the line
  // itself (a receipt puts thousands there); the caller fills in what it is. One that does not
  // fit the print area ends the line there, as the printer does when its line buffer fills,
  // and goes on the next; one wider than the whole area has no place.
  Item* Poe(int largura, int altura) {
    if (x_ + largura > Area()) {
      if (!avisouLargura_) {
        const int colunas = Area() / std::max(1, Fonte().largura);
        aviso_(pos_, "linha " + std::to_string(linhaNaPeca_ + 1) + ", coluna " +
                         std::to_string(colunasNaLinha_ + 1) + ": passa das " +
                         std::to_string(colunas) + " colunas do papel; continua na linha seguinte");
        avisouLargura_ = true;
      }
      Linha(true);
      if (largura > Area()) return nullptr;
    }
    Item& it = linha_.emplace_back();
    it.x = x_;
    it.largura = largura;
    it.altura = altura;
    x_ += largura;
    ++colunasNaLinha_;
    return &it;
  }

  void Tabula() {
    const int passo = Fonte().largura * largura_ + espacoDireita_;
    const int coluna = x_ / std::max(1, passo);
    int proxima = -1;
    if (tabs_.empty()) {
      proxima = (coluna / 8 + 1) * 8;
    } else {
      for (int t : tabs_) {
        if (t > coluna) {
          proxima = t;
          break;
        }
      }
    }
    if (proxima < 0) return;
    Posiciona(proxima * passo);
  }

  void Posiciona(int x) {
    if (x < 0 || x >= Area()) return;  // outside the print area the printer ignores it
    x_ = x;
  }

  // Prints the line: every item on its baseline, the whole line aligned in the print area;
  // then (avanca) feeds by the line spacing or the line's height, whichever is more.
  void Linha(bool avanca) {
    int altura = 0, largura = 0;
    for (const auto& it : linha_) {
      altura = std::max(altura, it.altura);
      largura = std::max(largura, it.x + it.largura);
    }
    if (!linha_.empty() && Cabe(altura)) {
      Desenho& p = Peca();
      const int sobra = std::max(0, Area() - largura);
      const int x0 = papel_.margem + Esquerda() +
                     (alinhamento_ == 1   ? sobra / 2
                      : alinhamento_ == 2 ? sobra
                                          : 0);
      const int base = y_ + altura;
      // Upside down, the line is printed turned half a turn: right to left, each character
      // turned.
      const bool invertida = !linha_.empty() && linha_.front().invertido;
      for (const auto& it : linha_) {
        const int x = invertida ? x0 + largura - it.x - it.largura : x0 + it.x;
        Desenha(p, it, x, base - it.altura);
      }
      pendente_ = true;
    }
    if (avanca) {
      Avanca(std::max(espaco_, altura));
      ++linhaNaPeca_;
    } else if (!linha_.empty()) {
      Avanca(altura);
    }
    linha_.clear();
    imagens_.clear();
    x_ = 0;
    colunasNaLinha_ = 0;
    avisouLargura_ = false;
  }

  void Desenha(Desenho& p, const Item& it, int x, int y) {
    if (!it.c) {
      Campo c;
      c.desenho = std::move(imagens_[static_cast<std::size_t>(it.imagem)]);
      c.x = x;
      c.y = y;
      Cola(p, c);
      return;
    }
    if (it.reverso) p.Retangulo(x, y, it.largura, it.altura);
    Celula cel = it.celula;
    if (!it.girado && !it.invertido) {
      if (it.reverso) {
        Desenho letra(cel.largura, cel.altura);
        interno::Caractere(letra, it.c, 0, 0, cel, it.negrito ? 1 : 0);
        for (int j = 0; j < cel.altura; ++j)
          for (int i = 0; i < cel.largura; ++i)
            if (letra.Tinta(i, j)) p.Ponto(x + i, y + j, false);
      } else {
        interno::Caractere(p, it.c, x, y, cel, it.negrito ? 1 : 0);
      }
    } else {
      // Turned a quarter (ESC V) or half a turn (ESC {): drawn upright, then placed turned.
      if (it.girado) std::swap(cel.largura, cel.altura);
      Campo c;
      c.desenho = Desenho(cel.largura, cel.altura);
      interno::Caractere(c.desenho, it.c, 0, 0, cel, it.negrito ? 1 : 0);
      c.rotacao = (it.girado ? 1 : 0) + (it.invertido ? 2 : 0);
      const Caixa cx = Cobre(c);
      c.x = x - cx.x0;
      c.y = y - cx.y0;
      c.reverso = it.reverso;
      Cola(p, c);
    }
    if (it.sublinhado) p.Retangulo(x, y + it.altura - it.sublinhado, it.largura, it.sublinhado);
  }

  // -- blocks: images and symbols ----------------------------------------------------------

  // A picture printed on its own lines (a raster image, a bar code, a QR): the line before it
  // is printed first; it is aligned like text and fed by its height.
  void Bloco(Desenho d) {
    Linha(false);
    if (d.Vazio()) return;
    if (d.Largura() > Area() && !avisouImagem_) {
      aviso_(pos_, "imagem de " + std::to_string(d.Largura()) + " pontos na largura de " +
                       std::to_string(Area()) + ": cortada");
      avisouImagem_ = true;
    }
    if (!Cabe(d.Altura())) return;
    Desenho& p = Peca();
    const int sobra = std::max(0, Area() - d.Largura());
    const int altura = d.Altura();
    Campo c;
    c.x = papel_.margem + Esquerda() +
          (alinhamento_ == 1   ? sobra / 2
           : alinhamento_ == 2 ? sobra
                               : 0);
    c.y = y_;
    if (d.Largura() > Area()) {
      // What passes the print area is not printed.
      Desenho recorte(Area(), d.Altura());
      Campo r;
      r.desenho = std::move(d);
      Cola(recorte, r);
      c.desenho = std::move(recorte);
    } else {
      c.desenho = std::move(d);
    }
    Cola(p, c);
    pendente_ = true;
    Avanca(altura);
  }

  // Bits of an image, rows of `bytesPorLinha` bytes, the high bit leftmost, scaled.
  Desenho ImagemDeLinhas(std::size_t inicio, long bytesPorLinha, long linhas, int ex, int ey) {
    const long w = std::min<long>(bytesPorLinha * 8 * ex, Area());
    const long h = linhas * ey;
    if (w < 1 || h < 1) return {};
    if (w * h > kImagemPontosMaximos || h > kLadoMaximo || !Reserva(r_, w * h)) {
      aviso_(pos_, Excesso(bytesPorLinha * 8 * ex, h, papel_.pontosPorPolegada));
      return {};
    }
    Desenho d(static_cast<int>(w), static_cast<int>(h));
    for (long y = 0; y < linhas; ++y) {
      for (long x = 0; x * ex < w; ++x) {
        const std::size_t k = inicio + static_cast<std::size_t>(y * bytesPorLinha + x / 8);
        if (k >= b_.size()) break;
        if (static_cast<unsigned char>(b_[k]) & (0x80 >> (x % 8)))
          d.Retangulo(static_cast<int>(x * ex), static_cast<int>(y * ey), ex, ey);
      }
    }
    return d;
  }

  // GS v 0 m xL xH yL yH d1...dk: a raster image, x bytes by y dots, k = x * y.
  std::size_t Raster() {
    if (!Tem(8)) return 0;
    if (P(2) != '0') {
      Desconhecido("GS v " + Byte(static_cast<unsigned char>(P(2))));
      return 3;
    }
    const int m = P(3) & 3;
    const long x = U16(4), y = U16(6);
    const std::size_t n = 8 + static_cast<std::size_t>(x * y);
    if (!Tem(n)) return 0;
    if (!esgotado_) Bloco(ImagemDeLinhas(pos_ + 8, x, y, m & 1 ? 2 : 1, m & 2 ? 2 : 1));
    return n;
  }

  // GS ( L / GS 8 L: fn 112 keeps a raster graphic, fn 50 prints it.
  void Grafico(std::size_t inicio, std::size_t tamanho) {
    if (tamanho < 2) return;
    const int fn = static_cast<unsigned char>(b_[inicio + 1]);
    if (fn == 112 && tamanho >= 10) {
      const auto at = [&](std::size_t k) { return static_cast<unsigned char>(b_[inicio + k]); };
      const int bx = at(3), by = at(4);
      const long w = at(6) + 256 * at(7), h = at(8) + 256 * at(9);
      const long porLinha = (w + 7) / 8;
      if (static_cast<std::size_t>(10 + porLinha * h) > tamanho) {
        aviso_(pos_, "imagem com menos dados que o seu tamanho: não desenhada");
        return;
      }
      grafico_ = {inicio + 10, porLinha, h, bx == 2 ? 2 : 1, by == 2 ? 2 : 1, true};
    } else if (fn == 50 || fn == 2) {
      if (grafico_.tem && !esgotado_)
        Bloco(ImagemDeLinhas(grafico_.inicio, grafico_.porLinha, grafico_.linhas, grafico_.ex,
                             grafico_.ey));
      grafico_.tem = false;
    } else if (fn == 69 || fn == 85) {
      Nomeia("imagem guardada na impressora (GS ( L)");
    }
  }

  // GS / m: the image GS * kept, printed; its data is column-major, 8 dots a byte.
  void ImprimeGuardada(int m) {
    if (!guardada_.x || esgotado_) return;
    const int ex = m & 1 ? 2 : 1, ey = m & 2 ? 2 : 1;
    const long w = guardada_.x * 8L, h = guardada_.y * 8L;
    if (!Reserva(r_, w * ex * h * ey)) return;
    Desenho d(static_cast<int>(std::min<long>(w * ex, Area())), static_cast<int>(h * ey));
    for (long cx = 0; cx < w; ++cx) {
      for (long cy = 0; cy < h; ++cy) {
        const std::size_t k =
            guardada_.inicio + static_cast<std::size_t>(cx * guardada_.y + cy / 8);
        if (static_cast<unsigned char>(b_[k]) & (0x80 >> (cy % 8)))
          d.Retangulo(static_cast<int>(cx * ex), static_cast<int>(cy * ey), ex, ey);
      }
    }
    Bloco(std::move(d));
  }

  // ESC * m nL nH d...: an image in the line, columns of 8 (m 0, 1) or 24 (m 32, 33) dots;
  // single density (m 0, 32) draws each column two dots wide. An 8-dot band is printed at a
  // third of the head's density, each dot three dots tall.
  std::size_t ImagemDeColunas() {
    if (!Tem(5)) return 0;
    const int m = P(2);
    const long colunas = U16(3);
    if (m != 0 && m != 1 && m != 32 && m != 33) {
      Desconhecido("ESC * " + std::to_string(m));
      return 5;
    }
    const int bytes = m >= 32 ? 3 : 1;
    const std::size_t n = 5 + static_cast<std::size_t>(colunas * bytes);
    if (!Tem(n)) return 0;
    if (esgotado_ || colunas == 0) return n;
    const int ex = m == 0 || m == 32 ? 2 : 1, ey = bytes == 1 ? 3 : 1;
    const long w = std::min<long>(colunas * ex, Area());
    if (!Reserva(r_, w * 24)) return n;
    Desenho imagem(static_cast<int>(w), 8 * bytes * ey);
    for (long c = 0; c * ex < w; ++c) {
      for (int k = 0; k < 8 * bytes; ++k) {
        const auto v =
            static_cast<unsigned char>(b_[pos_ + 5 + static_cast<std::size_t>(c * bytes + k / 8)]);
        if (v & (0x80 >> (k % 8))) imagem.Retangulo(static_cast<int>(c * ex), k * ey, ex, ey);
      }
    }
    if (Item* it = Poe(static_cast<int>(w), imagem.Altura())) {
      it->imagem = static_cast<int>(imagens_.size());
      imagens_.push_back(std::move(imagem));
    }
    return n;
  }

  // GS k m d1...dk NUL (m 0 to 6) or GS k m n d1...dn (m 65 to 73).
  std::size_t Barras() {
    if (!Tem(3)) return 0;
    const int m = P(2);
    std::string_view dados;
    std::size_t n = 0;
    if (m <= 6) {
      std::size_t k = 3;
      while (Tem(k + 1) && P(k) != 0 && k < 3 + 255) ++k;
      if (!Tem(k + 1)) return 0;
      dados = b_.substr(pos_ + 3, k - 3);
      n = k + 1;
    } else if (m >= 65 && m <= 73) {
      if (!Tem(4)) return 0;
      n = 4 + static_cast<std::size_t>(P(3));
      if (!Tem(n)) return 0;
      dados = b_.substr(pos_ + 4, n - 4);
    } else {
      Desconhecido("GS k " + std::to_string(m));
      return 3;
    }
    static constexpr Simbologia kTipos[] = {
        Simbologia::UpcA,    Simbologia::UpcE,   Simbologia::Ean13,
        Simbologia::Ean8,    Simbologia::Code39, Simbologia::Itf,
        Simbologia::Codabar, Simbologia::Code93, Simbologia::Code128};
    const int indice = m <= 6 ? m : m - 65;
    std::string legenda, erro;
    const auto larguras = Simbolo(kTipos[indice], dados, moduloBarras_, legenda, erro);
    if (!larguras) {
      aviso_(pos_, "código de barras não desenhado: " + erro + " (\"" + Trecho(dados) + "\")");
      return n;
    }
    if (esgotado_) return n;
    long largura = 0;
    for (int w : *larguras) largura += w;
    const Celula cel = fonteLegenda_ ? papel_.b : papel_.a;
    const bool acima = legendaBarras_ & 1, abaixo = legendaBarras_ & 2;
    const int alturaLegenda = cel.altura + 4;
    const long total = alturaBarras_ + (acima ? alturaLegenda : 0) + (abaixo ? alturaLegenda : 0);
    const long desenhada = std::max<long>(largura, static_cast<long>(legenda.size()) * cel.largura);
    if (desenhada > kLadoMaximo || !Reserva(r_, desenhada * total)) {
      aviso_(pos_, "código de barras de " + std::to_string(largura) + " pontos: grande demais");
      return n;
    }
    Desenho d(static_cast<int>(desenhada), static_cast<int>(total));
    const int x0 = static_cast<int>((desenhada - largura) / 2);
    const int y0 = acima ? alturaLegenda : 0;
    int x = x0;
    for (std::size_t i = 0; i < larguras->size(); ++i) {
      if (i % 2 == 0) d.Retangulo(x, y0, (*larguras)[i], alturaBarras_);
      x += (*larguras)[i];
    }
    auto escreve = [&](int y) {
      const int esquerda = (d.Largura() - static_cast<int>(legenda.size()) * cel.largura) / 2;
      for (std::size_t i = 0; i < legenda.size(); ++i)
        interno::Caractere(d, static_cast<unsigned char>(legenda[i]),
                           esquerda + static_cast<int>(i) * cel.largura, y, cel);
    };
    if (acima) escreve(0);
    if (abaixo) escreve(y0 + alturaBarras_ + 4);
    Bloco(std::move(d));
    return n;
  }

  // GS ( k pL pH cn fn ...: cn 49 is the QR code (fn 67 module size, 69 correction, 80 store
  // the data, 81 print it).
  void Simbolo2D(std::size_t inicio, std::size_t tamanho) {
    if (tamanho < 2) return;
    const int cn = static_cast<unsigned char>(b_[inicio]);
    const int fn = static_cast<unsigned char>(b_[inicio + 1]);
    if (cn != 49) {
      Nomeia(cn == 48 ? "código PDF417" : "símbolo bidimensional " + std::to_string(cn));
      return;
    }
    const int v = tamanho >= 3 ? static_cast<unsigned char>(b_[inicio + 2]) : -1;
    if (fn == 67 && v >= 1 && v <= 16) {
      qrModulo_ = v;
    } else if (fn == 69 && v >= 48 && v <= 51) {
      qrCorrecao_ = "LMQH"[v - 48];
    } else if (fn == 80 && tamanho >= 3) {
      qrDados_ = b_.substr(inicio + 3, tamanho - 3);
    } else if (fn == 81) {
      if (esgotado_) return;
      std::string erro;
      const long lado = (177L + 8) * qrModulo_;
      if (!Reserva(r_, lado * lado)) return;
      Desenho d = Qr(qrDados_, qrModulo_, qrCorrecao_, erro);
      if (d.Vazio()) {
        aviso_(pos_, "QR não desenhado: " + erro);
        return;
      }
      Bloco(std::move(d));
    }
  }

  void Gaveta(int pino) {
    // The pulse opens the cash drawer: a mark in the right margin of the line where it came.
    Linha(false);
    aviso_(pos_, "pulso na gaveta " + std::to_string((pino & 1) + 1) + " (marcado na margem)");
    // After a cut no paper is under the head: the pulse marks no picture.
    if (esgotado_ || !pendente_) return;
    const int lado = 8;
    if (!Cabe(lado)) return;
    Desenho& p = Peca();
    const int x = papel_.folha ? p.Largura() - lado
                               : p.Largura() - papel_.margem + (papel_.margem - lado) / 2;
    for (int k = 0; k < lado; ++k) p.Retangulo(x + k / 2, y_ + k, lado - k, 1);
  }

  Resultado& r_;
  const Opcoes& o_;
  interno::Avisos aviso_;
  std::string_view b_;
  std::size_t pos_ = 0;
  std::set<std::string> nomeados_;
  Papel rolo_, papel_;
  Desenho peca_;
  int y_ = 0, x_ = 0;
  int linhaNaPeca_ = 0, colunasNaLinha_ = 0;
  std::vector<Item> linha_;
  std::vector<Desenho> imagens_;  // the ESC * images of the line
  int espaco_ = 30, comprimento_ = 0;
  bool fonteB_ = false, negrito_ = false, reverso_ = false, invertido_ = false, girado_ = false;
  int sublinhado_ = 0, largura_ = 1, altura_ = 1, espacoDireita_ = 0;
  int alinhamento_ = 0, esquerda_ = 0, largura_area_ = 65535;
  int tabela_ = kTabela437;
  std::vector<int> tabs_;
  int alturaBarras_ = 162, moduloBarras_ = 3, legendaBarras_ = 0, fonteLegenda_ = 0;
  int qrModulo_ = 3;
  char qrCorrecao_ = 'L';
  std::string_view qrDados_;
  struct Grafico {
    std::size_t inicio = 0;
    long porLinha = 0, linhas = 0;
    int ex = 1, ey = 1;
    bool tem = false;
  } grafico_;
  struct Guardada {
    std::size_t inicio = 0;
    int x = 0, y = 0;
  } guardada_;
  bool pendente_ = false, esgotado_ = false;
  bool avisouFim_ = false, avisouLargura_ = false, avisouImagem_ = false;
};

}  // namespace

namespace interno {
std::size_t LeEscPosEm(std::string_view bytes, std::size_t base, Resultado& r, const Opcoes& o,
                       bool ateFolha) {
  // Inside a capture of the tip slip printer's port the roll is that printer's; on its own a
  // stream is a receipt on 80 mm paper.
  const int colunas = ateFolha ? o.colunasTira : kRoloColunas;
  const int dpi = ateFolha ? 180 : kRoloPontosPorPolegada;
  Leitor leitor(r, o, base, colunas, dpi);
  if (ateFolha) leitor.NaFolha();
  return leitor.Le(bytes, ateFolha);
}
}  // namespace interno

Resultado LeEscPos(std::string_view bytes, const Opcoes& o) {
  Resultado r;
  interno::LeEscPosEm(bytes, 0, r, o, false);
  return r;
}

}  // namespace quorvelt::previa
