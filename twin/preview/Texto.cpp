// The tip slip's lines: Windows-1252 characters in the printer's fixed columns (36 on the Epson
// slip, a longer line going on in the next as the printer prints it), a line at each line feed,
// the slip cut at the form feed or at the end of the document.

#include <algorithm>

#include "devices/EscPos.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa {

using namespace interno;
using namespace texto;

namespace {

// Past this many lines the slip goes on in a new picture.
constexpr int kLinhasMaximas = (kLadoMaximo - 2 * kMargem) / kEntreLinhas;

struct Letra {
  int coluna, linha;
  unsigned char c;
};

class Leitor {
 public:
  Leitor(Resultado& r, const Opcoes& o)
      : r_(r), o_(o), aviso_(r.avisos), colunas_(std::clamp(o.colunasTira, 1, 255)) {}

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
        // ESC @ initialises an ESC/POS printer (the check printer on the same port): its
        // document is read in that language up to the leaf it ejects, then the slips go on.
        Corta();
        i += LeEscPosEm(b.substr(i), i, r_, o_, true) - 1;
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
    if (coluna_ >= colunas_) {
      // The slip printer prints a full line and goes on with the next.
      if (!avisouLargura_)
        aviso_(pos_, "linha " + std::to_string(linhaDoTexto_ + 1) + ", coluna " +
                         std::to_string(colunaDoTexto_ + 1) + ": passa das " +
                         std::to_string(colunas_) + " colunas da tira; continua na linha seguinte");
      avisouLargura_ = true;
      Avanca();
    }
    if (c != ' ' && !esgotado_) letras_.push_back({coluna_, linha_, c});
    ++coluna_;
    ++colunaDoTexto_;
  }

  void Avanca() {
    coluna_ = 0;
    if (++linha_ >= kLinhasMaximas) {
      aviso_(pos_, "tira longa demais para um desenho: continua no próximo");
      Corta();
    }
  }

  void Linha() {
    pendente_ = true;
    ++linhaDoTexto_;
    colunaDoTexto_ = 0;
    avisouLargura_ = false;
    Avanca();
  }

  void Corta() {
    if (!pendente_) return;
    if (!esgotado_) {
      const int linhas = linha_ + (coluna_ > 0 ? 1 : 0);
      Pagina p;
      p.desenho = Desenho(2 * kMargem + colunas_ * kPasso,
                          2 * kMargem + std::max(linhas, 1) * kEntreLinhas);
      p.pontosPorPolegada = 180;
      for (const auto& l : letras_)
        Caractere(p.desenho, NaTabela(kTabela1252, l.c), kMargem + l.coluna * kPasso,
                  kMargem + l.linha * kEntreLinhas, {kPasso, kCelula});
      if (!Entrega(r_, o_, std::move(p))) {
        aviso_(pos_, NaoEntregue(r_, "tiras demais: a partir desta não são desenhadas"));
        esgotado_ = true;
      }
    }
    letras_.clear();
    linha_ = coluna_ = 0;
    pendente_ = false;
  }

  Resultado& r_;
  const Opcoes& o_;
  interno::Avisos aviso_;
  const int colunas_;
  std::size_t pos_ = 0;
  std::vector<Letra> letras_;
  int linha_ = 0, coluna_ = 0;
  int linhaDoTexto_ = 0, colunaDoTexto_ = 0;  // as the stream has them, for the warnings
  bool pendente_ = false, avisouLargura_ = false, esgotado_ = false;
};

}  // namespace

Resultado LeTexto(std::string_view bytes, const Opcoes& o) {
  Resultado r;
  Leitor(r, o).Le(bytes);
  return r;
}

}  // namespace quorvelt::previa
