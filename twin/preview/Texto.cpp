// The tip slip's lines: Windows-1252 characters in the printer's fixed columns, a line at each
// line feed, the slip cut at the form feed or at the end of the document.

#include <algorithm>

#include "devices/EscPos.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa {

using namespace interno;
using namespace texto;

namespace {

// Past this many columns a line is cut; past this many lines the slip goes on in a new picture.
constexpr int kColunasMaximas = 255;
constexpr int kLinhasMaximas = (kLadoMaximo - 2 * kMargem) / kEntreLinhas;

struct Letra {
  int coluna, linha;
  unsigned char c;
};

class Leitor {
 public:
  explicit Leitor(Resultado& r) : r_(r), aviso_(r.avisos) {}

  void Le(std::string_view b) {
    for (std::size_t i = 0; i < b.size(); ++i) {
      pos_ = i;
      const auto c = static_cast<unsigned char>(b[i]);
      if (c == '\n') {
        Linha();
      } else if (c == '\r') {
        coluna_ = 0;
      } else if (c == '\f') {
        Corta();
      } else if (c == '\t') {
        coluna_ = (coluna_ / 8 + 1) * 8;
      } else if (c == quorvelt::escpos::kEsc && i + 1 < b.size() && b[i + 1] == '@') {
        // ESC @ initialises an ESC/POS printer: the rest of the capture is in that language.
        Corta();
        LeEscPosEm(b.substr(i), i, r_);
        return;
      } else if (c == quorvelt::escpos::kDle && i + 2 < b.size() &&
                 (b[i + 1] == quorvelt::escpos::kEot || b[i + 1] == quorvelt::escpos::kEnq)) {
        // A real-time status request to the printer: answered, never printed.
        i += 2;
      } else if (c == quorvelt::escpos::kEsc) {
        aviso_(i, "comando desconhecido numa tira de texto: ESC " +
                      (i + 1 < b.size() ? Byte(static_cast<unsigned char>(b[i + 1])) : "no fim"));
        ++i;
      } else if (c < 0x20 || c == 0x7F) {
        aviso_(i, "caractere de controle " + Byte(c) + " não desenhado");
      } else {
        Poe(c);
      }
    }
    Corta();
  }

 private:
  void Poe(unsigned char c) {
    pendente_ = true;
    if (coluna_ >= kColunasMaximas) {
      if (!avisouLargura_) aviso_(pos_, "linha com mais de 255 colunas: cortada");
      avisouLargura_ = true;
      return;
    }
    if (c != ' ') letras_.push_back({coluna_, linha_, c});
    maisLarga_ = std::max(maisLarga_, coluna_ + 1);
    ++coluna_;
  }

  void Linha() {
    pendente_ = true;
    coluna_ = 0;
    if (++linha_ >= kLinhasMaximas) {
      aviso_(pos_, "tira longa demais para um desenho: continua no próximo");
      Corta();
    }
  }

  void Corta() {
    if (!pendente_) return;
    if (static_cast<int>(r_.paginas.size()) >= kPaginasMaximas) {
      if (!avisouPaginas_) aviso_(pos_, "tiras demais: a partir desta não são desenhadas");
      avisouPaginas_ = true;
    } else {
      // The slip printers' paper: 36 or 40 columns, wider only for a longer line.
      const int colunas = maisLarga_ <= 36 ? 36 : maisLarga_ <= 40 ? 40 : maisLarga_;
      const int linhas = linha_ + (coluna_ > 0 ? 1 : 0);
      Pagina p;
      p.desenho =
          Desenho(2 * kMargem + colunas * kPasso, 2 * kMargem + std::max(linhas, 1) * kEntreLinhas);
      p.pontosPorPolegada = 180;
      for (const auto& l : letras_)
        Caractere(p.desenho, l.c, kMargem + l.coluna * kPasso, kMargem + l.linha * kEntreLinhas,
                  {kPasso, kCelula});
      r_.paginas.push_back(std::move(p));
    }
    letras_.clear();
    linha_ = coluna_ = maisLarga_ = 0;
    pendente_ = avisouLargura_ = false;
  }

  Resultado& r_;
  interno::Avisos aviso_;
  std::size_t pos_ = 0;
  std::vector<Letra> letras_;
  int linha_ = 0, coluna_ = 0, maisLarga_ = 0;
  bool pendente_ = false, avisouLargura_ = false, avisouPaginas_ = false;
};

}  // namespace

Resultado LeTexto(std::string_view bytes) {
  Resultado r;
  Leitor(r).Le(bytes);
  return r;
}

}  // namespace quorvelt::previa
