// PPLA, read by its programming manual: system commands open with STX; between STX L and E
// each line is a label format record of fixed fields (rotation, font or bar code, two
// multipliers, size or height, row, column, data), rows and columns in hundredths of an inch
// (tenths of a millimetre in metric mode), measured from the label's bottom left corner.

#include <algorithm>
#include <cmath>

#include "twin/preview/Interno.h"

namespace quorvelt::previa {

using namespace interno;

namespace {

constexpr int kLargura = 832;  // the print head's width, 104 mm
constexpr int kMargemTopo = 16;

// The bitmapped fonts 0 to 8 at 203 dots an inch, as the programming manual's table gives
// them: each cell the character's width and its spacing by its height, in dots (at dot size
// 1 by 1).
constexpr Celula kFontes[] = {{5 + 1, 7},   {7 + 2, 13},  {10 + 2, 18}, {14 + 2, 27}, {18 + 3, 36},
                              {18 + 3, 52}, {32 + 4, 64}, {15 + 5, 32}, {15 + 5, 28}};
// The smooth font 9: the size field 000 to 006 picks its size in points.
constexpr int kPontosFonte9[] = {4, 6, 8, 10, 12, 14, 18};
// A bar code whose widths or height are zero takes these (dots; height in dots at 203 dpi).
constexpr int kEstreitaPadrao = 2, kLargaPadrao = 6, kAlturaPadrao = 81;
constexpr Celula kLegenda{12, 20};

class Leitor {
 public:
  Leitor(Resultado& r, const Opcoes& o) : r_(r), o_(o), aviso_(r.avisos) {}

  void Linha(std::string_view l, std::size_t pos) {
    // Records end with CR; a LF after it only makes the file readable.
    while (!l.empty() && l.front() == '\n') {
      l.remove_prefix(1);
      ++pos;
    }
    while (!l.empty() && l.back() == '\n') l.remove_suffix(1);
    if (l.empty()) return;
    pos_ = pos;
    if (formatando_) {
      Formato(l);
    } else {
      Sistema(l);
    }
  }

  void Fim() {
    if (formatando_) aviso_(pos_, "etiqueta aberta (STX L) sem E: não impressa");
  }

 private:
  void Aviso(std::string texto) { aviso_(pos_, std::move(texto)); }

  int Pontos(long v) const {
    // 0.01 inch at 203 dots an inch, or 0.1 mm at 8 dots a millimetre.
    return static_cast<int>(metrico_ ? std::lround(v * 0.8) : std::lround(v * 2.03));
  }

  void Sistema(std::string_view l) {
    if (l[0] == '\x01') return;  // an interaction command: the printer answers, draws nothing
    if (l[0] != '\x02' || l.size() < 2) {
      Aviso("bytes fora de um comando PPLA: \"" + Trecho(l) + "\"");
      return;
    }
    const char c = l[1];
    const std::string_view resto = l.substr(2);
    if (c == 'L') {
      formatando_ = true;
      campos_.clear();
      pontosDosCampos_ = 0;
      copias_ = 1;
      offX_ = offY_ = 0;
      larguraPonto_ = alturaPonto_ = 1;
    } else if (c == 'K' || c == 'O' || c == 'f' || c == 'e' || c == 'r' || c == 'V') {
      // Settings of the printer (sensors, start and stop positions): nothing to draw.
    } else if (c == 'm' || c == 'n') {
      metrico_ = c == 'm';
    } else if (c == 'y') {
      Simbolos(resto);
    } else if (c == 'c') {
      const auto n = Numero(resto.substr(0, 4));
      if (!n || *n < 1) {
        Aviso("comprimento de etiqueta inválido: \"" + Trecho(resto) + "\"");
      } else {
        comprimento_ = std::min(Pontos(*n), kLadoMaximo);
      }
    } else {
      Aviso("comando PPLA desconhecido: STX " + Byte(static_cast<unsigned char>(c)));
    }
  }

  // STX y S xx: the symbol set: PC is the DOS 437 table (the printer's own), PM the DOS 850
  // (multilingual), PD the DOS 860 (Portuguese), WO and E1 the Windows Latin 1.
  void Simbolos(std::string_view s) {
    static constexpr struct {
      std::string_view codigo;
      int tabela;
    } kConjuntos[] = {{"SPC", kTabela437},
                      {"SPM", kTabela850},
                      {"SPD", kTabela860},
                      {"SWO", kTabela1252},
                      {"SE1", kTabela1252}};
    for (const auto& k : kConjuntos) {
      if (s == k.codigo) {
        tabela_ = k.tabela;
        return;
      }
    }
    Aviso("conjunto de símbolos \"" + Trecho(s) + "\" não desenhado (fica a " +
          NomeDaTabela(tabela_) + ")");
  }

  void Formato(std::string_view l) {
    const char c = l[0];
    if (l == "E") {
      Imprime();
      formatando_ = false;
    } else if (l == "X") {
      formatando_ = false;
    } else if (c >= '1' && c <= '4' && l.size() >= 15) {
      Registro(l);
    } else if (c == 'D' && l.size() == 3 && l[1] >= '1' && l[1] <= '3' && l[2] >= '1' &&
               l[2] <= '3') {
      larguraPonto_ = l[1] - '0';
      alturaPonto_ = l[2] - '0';
    } else if (c == 'Q') {
      const auto n = Numero(l.substr(1));
      if (!n || *n < 1 || *n > 99999) {
        Aviso("quantidade inválida: \"" + Trecho(l) + "\"");
      } else {
        copias_ = static_cast<int>(*n);
      }
    } else if (c == 'C' || c == 'R') {
      const auto n = Numero(l.substr(1));
      if (!n || *n < 0 || *n > 9999) {
        Aviso("deslocamento inválido: \"" + Trecho(l) + "\"");
      } else {
        (c == 'C' ? offX_ : offY_) = Pontos(*n);
      }
    } else if (l == "m" || l == "n") {
      metrico_ = l == "m";
    } else if ((c == 'H' || c == 'P' || c == 'S' || c == 'A') && l.size() <= 3) {
      // Heat, speeds, print mode: nothing to draw.
    } else {
      Aviso("comando de etiqueta PPLA desconhecido: \"" + Trecho(l) + "\"");
    }
  }

  // A multiplier: 1 to 9, then A to O for 10 to 24; 0 counts as 1.
  std::optional<int> Multiplicador(char m) {
    if (m == '0') return 1;
    if (m >= '1' && m <= '9') return m - '0';
    if (m >= 'A' && m <= 'O') return m - 'A' + 10;
    Aviso(std::string("multiplicador inválido: ") + Byte(static_cast<unsigned char>(m)));
    return std::nullopt;
  }

  void Registro(std::string_view l) {
    const int rotacao = l[0] - '1';
    const char tipo = l[1];
    const auto tamanho = Numero(l.substr(4, 3));
    const auto linha = Numero(l.substr(7, 4)), coluna = Numero(l.substr(11, 4));
    if (!linha || !coluna || *linha < 0 || *coluna < 0) {
      Aviso("registro com linha ou coluna inválida: \"" + Trecho(l) + "\"");
      return;
    }
    const std::string_view dados = l.substr(15);
    Campo c;
    if (tipo >= '0' && tipo <= '9') {
      const auto mh = Multiplicador(l[2]), mv = Multiplicador(l[3]);
      if (!mh || !mv) return;
      Celula cel{};
      if (tipo == '9') {
        if (!tamanho || *tamanho < 0 || *tamanho > 6) {
          Aviso("tamanho da fonte 9 inválido (000 a 006): \"" + Trecho(l.substr(4, 3)) + "\"");
          return;
        }
        const int altura = static_cast<int>(std::lround(kPontosFonte9[*tamanho] * 203.0 / 72.0));
        cel = {altura * 3 / 5, altura};
      } else {
        cel = kFontes[tipo - '0'];
      }
      cel.largura *= larguraPonto_;
      cel.altura *= alturaPonto_;
      const std::size_t cabem = CabemCaracteres(cel.largura * *mh, kLadoMaximo);
      if (dados.size() > cabem)
        Aviso("texto de " + std::to_string(dados.size()) + " caracteres cortado em " +
              std::to_string(cabem));
      if (dados.empty()) return;
      c.desenho = interno::Texto(Decodifica(dados, tabela_), cel, *mh, *mv);
    } else if (tipo == 'D' || tipo == 'd' || tipo == 'J' || tipo == 'j') {
      const int larga =
          (l[2] == '0' ? kLargaPadrao : Multiplicador(l[2]).value_or(0)) * larguraPonto_;
      const int estreita =
          (l[3] == '0' ? kEstreitaPadrao : Multiplicador(l[3]).value_or(0)) * larguraPonto_;
      if (larga <= 0 || estreita <= 0) return;
      if (!tamanho || *tamanho < 0) {
        Aviso("altura de código de barras inválida: \"" + Trecho(l.substr(4, 3)) + "\"");
        return;
      }
      const int altura = *tamanho == 0 ? kAlturaPadrao : Pontos(*tamanho);
      if (dados.size() > static_cast<std::size_t>(kLadoMaximo)) {
        Aviso("código de barras comprido demais: " + std::to_string(dados.size()) + " dígitos");
        return;
      }
      std::string digitos(dados);
      if ((tipo == 'J' || tipo == 'j') && Elementos2de5(digitos)) digitos += Digito2de5(digitos);
      const auto elementos = Elementos2de5(digitos);
      if (!elementos) {
        Aviso("código Intercalado 2 de 5 só com dígitos: \"" + Trecho(dados) + "\"");
        return;
      }
      const bool legenda = tipo == 'D' || tipo == 'J';
      int inicio = 0;
      c.desenho = interno::Barras(*elementos, estreita, larga, altura, legenda ? digitos : "",
                                  kLegenda, &inicio);
      c.ancoraX = inicio;  // the bars start at the column; the readable line may be wider
    } else {
      Aviso(std::string("tipo de registro PPLA não desenhado: ") +
            Byte(static_cast<unsigned char>(tipo)));
      return;
    }
    if (c.desenho.Vazio()) {
      Aviso("campo grande demais para desenhar");
      return;
    }
    const long area = static_cast<long>(c.desenho.Largura()) * c.desenho.Altura();
    if (pontosDosCampos_ + area > kPontosMaximos || !Reserva(r_, area)) {
      Aviso("campos demais nesta etiqueta: este não é desenhado");
      return;
    }
    pontosDosCampos_ += area;
    // The field's lower left corner sits on its row and column; rows grow upwards, so until
    // the label's height is known they are kept as negative picture rows.
    c.ancoraY = c.desenho.Altura();
    c.x = Pontos(*coluna) + offX_;
    c.y = -(Pontos(*linha) + offY_);
    c.rotacao = rotacao;
    campos_.push_back(std::move(c));
  }

  void Imprime() {
    if (esgotado_ || r_.desenhadas >= kPaginasMaximas || !Reserva(r_, pontosDosCampos_)) {
      Esgotado();
      return;
    }
    int altura = comprimento_ > 0 ? comprimento_ : o_.comprimentoEtiqueta;
    if (altura <= 0) {
      // No length given: as tall as the fields reach, and a margin over them.
      int topo = 0;
      for (const auto& c : campos_) topo = std::min(topo, Cobre(c).y0);
      altura = std::min((-topo + kMargemTopo + 7) / 8 * 8, kLadoMaximo);
    }
    Pagina pg;
    pg.desenho = Desenho(kLargura, altura);
    if (pg.desenho.Vazio()) return;
    for (Campo c : campos_) {
      c.y += altura;
      const auto cx = Cobre(c);
      if (cx.x0 < 0 || cx.y0 < 0 || cx.x1 > kLargura || cx.y1 > altura)
        Aviso("campo além da borda da etiqueta: cortado");
      Cola(pg.desenho, c);
    }
    pg.copias = copias_;
    if (!Entrega(r_, o_, std::move(pg))) Esgotado();
  }

  void Esgotado() {
    if (esgotado_) return;
    esgotado_ = true;
    Aviso(NaoEntregue(r_, "etiquetas demais: a partir desta não são desenhadas"));
  }

  Resultado& r_;
  const Opcoes& o_;
  interno::Avisos aviso_;
  std::size_t pos_ = 0;
  int tabela_ = kTabela437;
  bool esgotado_ = false;
  bool formatando_ = false;
  bool metrico_ = false;
  int comprimento_ = 0;
  int copias_ = 1;
  int offX_ = 0, offY_ = 0;
  int larguraPonto_ = 1, alturaPonto_ = 1;
  std::vector<Campo> campos_;
  long pontosDosCampos_ = 0;
};

}  // namespace

Resultado LePpla(std::string_view bytes, const Opcoes& o) {
  Resultado r;
  Leitor leitor(r, o);
  std::size_t inicio = 0;
  while (inicio < bytes.size()) {
    std::size_t fim = bytes.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) fim = bytes.size();
    leitor.Linha(bytes.substr(inicio, fim - inicio), inicio);
    inicio = fim + 1;
  }
  leitor.Fim();
  return r;
}

}  // namespace quorvelt::previa
