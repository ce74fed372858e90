#pragma once
// The device languages read back into pictures: a second, independent reading of every stream
// the component writes (ESC/POS for the check printer, the tip slip's lines, PPLB and PPLA
// labels). Bytes in, plain drawings and warnings out; nothing here touches a file or a device.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelt::previa {

// A picture at the device's dots: one byte a dot, 1 where there is ink.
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

struct Resultado {
  std::vector<Pagina> paginas;
  std::vector<Aviso> avisos;
};

enum class Linguagem { EscPos, Pplb, Ppla, Texto };

// From the bytes: PPLA opens with STX, ESC/POS with ESC @, PPLB is lines of its commands, and
// anything else is text.
Linguagem Reconhece(std::string_view bytes);
// "escpos", "pplb", "ppla", "texto"; nothing for another name.
std::optional<Linguagem> LinguagemChamada(std::string_view nome);
const char* NomeDaLinguagem(Linguagem l);

Resultado LeEscPos(std::string_view bytes);
Resultado LePplb(std::string_view bytes);
Resultado LePpla(std::string_view bytes);
Resultado LeTexto(std::string_view bytes);
Resultado Le(std::string_view bytes, Linguagem l);

// The picture as a PNG file's bytes (grey, 8 bits, deflated); empty for an empty picture.
std::string Png(const Desenho& d, int pontosPorPolegada);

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
