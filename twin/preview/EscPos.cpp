// ESC/POS for the check printer, read by the command reference: text in the current font and
// print mode, lines fed by the spacing ESC 3 sets, the leaf ejected at the form feed. Bytes
// are Windows-1252 characters, as they were written.

#include <algorithm>

#include "devices/EscPos.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa {

using namespace interno;
using namespace escpos;

namespace {

constexpr Celula kFonteA{kPassoFonteA, 20};
constexpr Celula kFonteB{kPassoFonteB, 16};

class Leitor {
 public:
  Leitor(Resultado& r, std::size_t base) : r_(r), aviso_(r.avisos, base) {}

  void Le(std::string_view b) {
    std::size_t i = 0;
    auto parametro = [&](std::size_t k) -> int {
      return i + k < b.size() ? static_cast<unsigned char>(b[i + k]) : -1;
    };
    while (i < b.size()) {
      pos_ = i;
      const auto c = static_cast<unsigned char>(b[i]);
      std::size_t usados = 1;
      if (c == quorvelt::escpos::kEsc || c == quorvelt::escpos::kGs ||
          c == quorvelt::escpos::kDle) {
        usados = Comando(c, parametro);
        if (usados == 0) {
          aviso_(pos_, "comando incompleto no fim do documento");
          break;
        }
      } else if (c == '\n') {
        Avanca(espaco_);
      } else if (c == '\r') {
        x_ = 0;
      } else if (c == '\f') {
        Ejeta();
      } else if (c == '\t') {
        const int passo = Passo();
        x_ = (x_ / (8 * passo) + 1) * 8 * passo;
      } else if (c < 0x20 || c == 0x7F) {
        aviso_(pos_, "caractere de controle " + Byte(c) + " não desenhado");
      } else {
        Caractere(c);
      }
      i += usados;
    }
    if (pendente_) Ejeta();
  }

 private:
  // How many bytes the command at `c` takes; 0 when the stream ends inside it.
  template <typename P>
  std::size_t Comando(unsigned char c, P parametro) {
    const int a = parametro(1);
    if (a < 0) return 0;
    if (c == quorvelt::escpos::kDle) {
      // DLE EOT n and DLE ENQ n: real-time requests, answered by the printer, never printed.
      if (a == quorvelt::escpos::kEot || a == quorvelt::escpos::kEnq)
        return parametro(2) < 0 ? 0 : 3;
      aviso_(pos_, "comando ESC/POS desconhecido: DLE " + Byte(static_cast<unsigned char>(a)));
      return 2;
    }
    if (c == quorvelt::escpos::kGs) {
      if (a == '!') {
        const int n = parametro(2);
        if (n < 0) return 0;
        largura_ = ((n >> 4) & 7) + 1;
        altura_ = (n & 7) + 1;
        return 3;
      }
      if (a == 'V') {
        const int m = parametro(2);
        if (m < 0) return 0;
        Ejeta();
        return m >= 65 ? (parametro(3) < 0 ? 0 : 4) : 3;
      }
      aviso_(pos_, "comando ESC/POS desconhecido: GS " + Byte(static_cast<unsigned char>(a)));
      return 2;
    }
    const int n = parametro(2);
    switch (a) {
      case '@':
        Inicia();
        return 2;
      case '2':
        espaco_ = kEspacoPadrao;
        return 2;
      case '3':
        if (n < 0) return 0;
        espaco_ = n;
        return 3;
      case '!':
        if (n < 0) return 0;
        fonteB_ = n & 0x01;
        negrito_ = (n & 0x08) != 0;
        altura_ = n & 0x10 ? 2 : 1;
        largura_ = n & 0x20 ? 2 : 1;
        sublinhado_ = (n & 0x80) != 0;
        return 3;
      case 'E':
        if (n < 0) return 0;
        negrito_ = n & 1;
        return 3;
      case '-':
        if (n < 0) return 0;
        sublinhado_ = (n & 3) != 0 && n != '0';
        return 3;
      case 'M':
        if (n < 0) return 0;
        fonteB_ = n == 1 || n == '1';
        return 3;
      case 'J':
        if (n < 0) return 0;
        Avanca(n);
        return 3;
      case 'd':
        if (n < 0) return 0;
        Avanca(n * espaco_);
        return 3;
      case 'C':
        // Page length: n lines at the current spacing, or (n = 0) m inches.
        if (n < 0) return 0;
        if (n == 0) {
          const int m = parametro(3);
          if (m < 0) return 0;
          Comprimento(m * kPontosPorPolegada);
          return 4;
        }
        Comprimento(n * espaco_);
        return 3;
      case 'c': {
        // ESC c 0..5 n: paper type, sensors and panel keys; the picture is the leaf either way.
        if (n < 0 || parametro(3) < 0) return 0;
        if (n < '0' || n > '5')
          aviso_(pos_,
                 "comando ESC/POS desconhecido: ESC c " + Byte(static_cast<unsigned char>(n)));
        return 4;
      }
      case 't':
      case 'R':
        // A code table or character set: the bytes are read as Windows-1252 all the same.
        return n < 0 ? 0 : 3;
      default:
        aviso_(pos_, "comando ESC/POS desconhecido: ESC " + Byte(static_cast<unsigned char>(a)));
        return 2;
    }
  }

  void Inicia() {
    espaco_ = kEspacoPadrao;
    fonteB_ = negrito_ = sublinhado_ = false;
    largura_ = altura_ = 1;
    x_ = 0;
  }

  int Passo() const { return (fonteB_ ? kPassoFonteB : kPassoFonteA) * largura_; }

  void Comprimento(long pontos) {
    if (pontos < 1) return;
    comprimento_ = static_cast<int>(std::min<long>(pontos, kLadoMaximo));
  }

  Desenho& Folha() {
    if (folha_.Vazio()) folha_ = Desenho(kFolhaLargura, std::max(kFolhaAltura, comprimento_));
    return folha_;
  }

  void Avanca(long pontos) {
    y_ = static_cast<int>(std::min<long>(y_ + pontos, kLadoMaximo + 1));
    x_ = 0;
    pendente_ = true;
  }

  void Caractere(unsigned char c) {
    pendente_ = true;
    const Celula base = fonteB_ ? kFonteB : kFonteA;
    const Celula cel{base.largura * largura_, base.altura * altura_};
    Desenho& f = Folha();
    if (y_ + cel.altura > f.Altura()) {
      if (!avisouFim_) aviso_(pos_, "texto além do fim da folha: não impresso");
      avisouFim_ = true;
    } else if (x_ + cel.largura > f.Largura()) {
      if (!avisouMargem_) aviso_(pos_, "linha além da largura da folha: cortada");
      avisouMargem_ = true;
    } else {
      interno::Caractere(f, c, x_, y_, cel, negrito_ ? 1 : 0);
      if (sublinhado_) f.Retangulo(x_, y_ + cel.altura - 1, cel.largura, 1);
    }
    x_ = std::min(x_ + cel.largura, kLadoMaximo + 1);
  }

  void Ejeta() {
    if (!pendente_) return;  // nothing printed or fed since the last leaf: no leaf comes out
    if (static_cast<int>(r_.paginas.size()) < kPaginasMaximas) {
      Pagina p;
      p.desenho = std::move(Folha());
      p.pontosPorPolegada = kPontosPorPolegada;
      r_.paginas.push_back(std::move(p));
    } else if (!avisouPaginas_) {
      aviso_(pos_, "folhas demais: a partir desta não são desenhadas");
      avisouPaginas_ = true;
    }
    folha_ = Desenho();
    x_ = y_ = 0;
    pendente_ = avisouFim_ = avisouMargem_ = false;
  }

  Resultado& r_;
  interno::Avisos aviso_;
  std::size_t pos_ = 0;
  Desenho folha_;
  int x_ = 0, y_ = 0;
  int espaco_ = kEspacoPadrao;
  int comprimento_ = 0;
  bool fonteB_ = false, negrito_ = false, sublinhado_ = false;
  int largura_ = 1, altura_ = 1;
  bool pendente_ = false;
  bool avisouFim_ = false, avisouMargem_ = false, avisouPaginas_ = false;
};

}  // namespace

namespace interno {
// The rest of a stream read as ESC/POS, its warnings placed from `base` on.
void LeEscPosEm(std::string_view bytes, std::size_t base, Resultado& r) {
  Leitor(r, base).Le(bytes);
}
}  // namespace interno

Resultado LeEscPos(std::string_view bytes) {
  Resultado r;
  interno::LeEscPosEm(bytes, 0, r);
  return r;
}

}  // namespace quorvelt::previa
