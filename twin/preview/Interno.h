#pragma once
// What the readers of the device languages share: fields drawn apart and then placed on the
// picture, the resident glyphs, the bars, and the reading of numbers and warnings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "twin/preview/Previa.h"

namespace quorvelt::previa::interno {

// A field drawn on its own (text left to right, top down), placed on the label by its anchor:
// the field's point (ancoraX, ancoraY) lands on (x, y), the field turned `rotacao` quarter
// turns clockwise about it.
struct Campo {
  Desenho desenho;
  int x = 0, y = 0;
  int ancoraX = 0, ancoraY = 0;
  int rotacao = 0;
  bool reverso = false;  // white on black: the field's clear dots are placed too
};

// The rectangle a placed field covers, in picture coordinates.
struct Caixa {
  int x0, y0, x1, y1;  // x1, y1 one past the last dot
};
Caixa Cobre(const Campo& c);
void Cola(Desenho& destino, const Campo& c);

// A resident font's cell in dots, before multipliers.
struct Celula {
  int largura, altura;
};

// Draws a line of Windows-1252 bytes in cells of `celula` times the multipliers, into a new
// field of exactly that size. The field is cut after `maxPontos` dots of length (and the
// warning said once by the caller, which compares lengths).
Desenho Texto(std::string_view bytes, Celula celula, int multH, int multV, int negrito = 0,
              int maxPontos = kLadoMaximo);
// Draws one character cell at (x, y) of an existing picture.
void Caractere(Desenho& d, unsigned char c, int x, int y, Celula celula, int negrito = 0);
// How many characters fit in `maxPontos` at that cell width.
std::size_t CabemCaracteres(int larguraCelula, int maxPontos);

// Interleaved 2 of 5: the wide/narrow pattern of bars and spaces, bar first, start and stop
// included; nothing when a character is not a digit. An odd count gets a leading zero, as the
// symbology pairs digits.
std::optional<std::string> Elementos2de5(std::string_view digitos);
// The check digit (modulo 10, weights 3 and 1 from the right) for the variants that add it.
char Digito2de5(std::string_view digitos);
// The bars of `elementos` (0 narrow, 1 wide; even indexes bars), `altura` dots high, with the
// human-readable line under them when `legenda` has text.
Desenho Barras(const std::string& elementos, int estreita, int larga, int altura,
               std::string_view legenda, Celula celulaLegenda);

// A whole decimal number of up to 9 digits, optionally signed; nothing for anything else.
std::optional<long> Numero(std::string_view s);
std::vector<std::string_view> Separa(std::string_view s, char sep);
// A byte as the operator would read it in a warning: 'A' or 0x1b.
std::string Byte(unsigned char b);
// Up to 40 visible characters of a command, control bytes escaped.
std::string Trecho(std::string_view s);

class Avisos {
 public:
  explicit Avisos(std::vector<Aviso>& destino, std::size_t base = 0)
      : destino_(destino), base_(base) {}
  void operator()(std::size_t posicao, std::string texto);

 private:
  std::vector<Aviso>& destino_;
  std::size_t base_;
};
// More warnings than this from one stream are counted, not listed.
inline constexpr std::size_t kAvisosMaximos = 100;

}  // namespace quorvelt::previa::interno

namespace quorvelt::previa::interno {
// Reads `bytes` as ESC/POS into `r`, counting warning positions from `base`: a text stream
// that initialises an ESC/POS printer goes on in that language.
void LeEscPosEm(std::string_view bytes, std::size_t base, Resultado& r);
}  // namespace quorvelt::previa::interno
