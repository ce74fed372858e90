#pragma once
// The device languages read back into pictures: a second, independent reading of every stream
// the component writes (ESC/POS for the check printer, the tip slip's lines, PPLB and PPLA
// labels). Bytes in, plain drawings and warnings out; nothing here touches a file or a device.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelt::previa {

// A picture at the device's dots: one bit a dot, set where there is ink, rows of whole bytes
// (the leftmost dot in the high bit), the way a 1-bit PNG holds them.
class Desenho {
 public:
  Desenho() = default;
  // Refuses (leaves it empty) a size past the limits below.
  Desenho(int largura, int altura);

  int Largura() const { return largura_; }
  int Altura() const { return altura_; }
  bool Vazio() const { return pontos_.empty(); }
  bool Tinta(int x, int y) const;
  // Outside the picture nothing is drawn: a field partly off the label is clipped.
  void Ponto(int x, int y, bool tinta = true);
  void Retangulo(int x, int y, int largura, int altura, bool tinta = true);
  // Whether any dot of the rectangle is inked (in picture coordinates, clipped).
  bool TemTinta(int x, int y, int largura, int altura) const;
  // Turns the picture half a turn (a label printed bottom of its image first).
  void MeiaVolta();
  // Inks the dots set among the `n` bits of `bits` (high bit first) along row y from x,
  // clipped to the picture.
  void OuLinha(int x, int y, const std::uint8_t* bits, int n);
  // Grows to `altura` rows, blank, within the limits (a roll that goes on); false past them.
  // `Prepara` sets aside room for that many rows at once, so growing copies nothing (the
  // memory is the system's to give as the rows are written).
  bool Estica(int altura);
  void Prepara(int altura);
  // Keeps the first `altura` rows (a roll cut where its printing ended).
  void Encurta(int altura);
  // A row's bytes, for writing the picture out.
  const std::uint8_t* Linha(int y) const {
    return pontos_.data() + Passo() * static_cast<std::size_t>(y);
  }
  std::size_t Passo() const { return (static_cast<std::size_t>(largura_) + 7) / 8; }
  std::uint8_t* Linha(int y) { return pontos_.data() + Passo() * static_cast<std::size_t>(y); }

 private:
  int largura_ = 0, altura_ = 0;
  std::vector<std::uint8_t> pontos_;
};

// The largest picture the twin draws: no side past 12000 dots, no more than 32 million dots
// (a 1.5 m label at 8 dots a millimetre). Larger requests are clipped to these, with a warning.
inline constexpr int kLadoMaximo = 12000;
inline constexpr long kPontosMaximos = 32L * 1000 * 1000;
// At most this many pictures come out of one stream; the rest is not drawn.
inline constexpr int kPaginasMaximas = 200;
// What one stream may draw in all, pictures and their fields together: 256 million dots (32 MB
// at a bit a dot, two hundred 15 cm labels). Past it the rest is not drawn, with the reason.
inline constexpr long kPontosPorFluxo = 256L * 1000 * 1000;

struct Pagina {
  Desenho desenho;
  int copias = 1;               // how many times the printer prints this same picture
  int pontosPorPolegada = 203;  // the resolution it was drawn at
};

// Something the twin did not draw as asked: an unknown command, a value out of range, a field
// clipped. `posicao` is the byte offset in the stream where the command starts.
struct Aviso {
  std::size_t posicao = 0;
  std::string texto;  // Brazilian Portuguese, one line
};

// What the reading needs to know of the device the stream goes to, and where its pictures go.
struct Opcoes {
  // The slip printer's columns (the Epson slip has 36; others 40).
  int colunasTira = 36;
  // The label's length in dots when the stream sets none (the device's settings); 0: as long
  // as its fields need.
  int comprimentoEtiqueta = 0;
  // When set, each picture is handed over as soon as its piece of paper ends, and not kept:
  // a long stream holds one picture at a time.
  std::function<void(Pagina&&)> entrega;
};

struct Resultado {
  std::vector<Pagina> paginas;  // empty when the pictures were handed over
  std::vector<Aviso> avisos;
  int desenhadas = 0;         // pictures drawn, kept or handed over
  long pontosDesenhados = 0;  // dots spent so far, against kPontosPorFluxo
};

enum class Linguagem { EscPos, Pplb, Ppla, Texto };

// From the bytes: PPLA opens with STX, ESC/POS with ESC @, PPLB is lines of its commands in
// their full shape (one of them printing), and anything else is text.
Linguagem Reconhece(std::string_view bytes);
// The stream read in the language its bytes suggest; where that draws nothing from a stream
// with printable characters, read as text instead, with a warning. `usada` gets the language
// the pictures are in.
Resultado Adivinha(std::string_view bytes, const Opcoes& o = {}, Linguagem* usada = nullptr);
// "escpos", "pplb", "ppla", "texto"; nothing for another name.
std::optional<Linguagem> LinguagemChamada(std::string_view nome);
const char* NomeDaLinguagem(Linguagem l);

Resultado LeEscPos(std::string_view bytes, const Opcoes& o = {});
Resultado LePplb(std::string_view bytes, const Opcoes& o = {});
Resultado LePpla(std::string_view bytes, const Opcoes& o = {});
Resultado LeTexto(std::string_view bytes, const Opcoes& o = {});
Resultado Le(std::string_view bytes, Linguagem l, const Opcoes& o = {});

// The picture as a PNG file's bytes (grey, 1 bit, deflated); empty for an empty picture, or
// when the deflater could not run (its reason in `erro`, when given).
std::string Png(const Desenho& d, int pontosPorPolegada, std::string* erro = nullptr);

// Device geometry the tests and the tools share.
namespace escpos {
// The check printer draws at 144 dots an inch: one dot is its vertical motion unit, so ESC 3 n
// spaces lines n dots apart.
inline constexpr int kPontosPorPolegada = 144;
inline constexpr int kFolhaLargura = 992;  // the check leaf, 175 mm
inline constexpr int kFolhaAltura = 454;   // 80 mm
inline constexpr int kPassoFonteA = 12;    // column pitch, dots
inline constexpr int kPassoFonteB = 10;
inline constexpr int kEspacoPadrao = 24;  // 1/6 inch
}  // namespace escpos

namespace texto {
// The tip slip printers: a 12 by 24 dot column at 180 dots an inch, lines 1/6 inch apart.
inline constexpr int kPasso = 12;
inline constexpr int kCelula = 24;
inline constexpr int kEntreLinhas = 30;
inline constexpr int kMargem = 12;
}  // namespace texto

}  // namespace quorvelt::previa
