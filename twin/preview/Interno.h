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

// Draws a line of characters in cells of `celula` times the multipliers, into a new field of
// exactly that size. The field is cut after `maxPontos` dots of length (and the warning said
// once by the caller, which compares lengths).
Desenho Texto(std::u32string_view texto, Celula celula, int multH, int multV, int negrito = 0,
              int maxPontos = kLadoMaximo);
// Draws one character (a Unicode code point) cell at (x, y) of an existing picture; one the
// font lacks is an empty box, seen and not mistaken for a blank.
void Caractere(Desenho& d, char32_t c, int x, int y, Celula celula, int negrito = 0);

// The printers' character tables by their ESC/POS number (ESC t n): 0 is PC437, 2 PC850,
// 3 PC860, 4 PC863, 5 PC865, 16 Windows-1252, 19 PC858 (and 1, 17, 18). What byte `b` prints
// in table `tabela`, 0 when it prints nothing there (or the table is unknown).
char32_t NaTabela(int tabela, unsigned char b);
// The table's name ("437", "1252"), nullptr for a number the twin does not have.
const char* NomeDaTabela(int tabela);
inline constexpr int kTabela437 = 0, kTabela850 = 2, kTabela852 = 18, kTabela860 = 3,
                     kTabela863 = 4, kTabela865 = 5, kTabela866 = 17, kTabela1252 = 16,
                     kTabela858 = 19;
std::u32string Decodifica(std::string_view bytes, int tabela);

// The dots of a stream's budget (kPontosPorFluxo): whether a picture or field of `pontos`
// more may be drawn; when so they are counted.
bool Reserva(Resultado& r, long pontos);
// A finished picture, kept or handed over (Opcoes::entrega). False, with nothing done, when the
// stream already has kPaginasMaximas pictures or the budget is spent; the caller warns.
bool Entrega(Resultado& r, const Opcoes& o, Pagina&& p);
// Why Entrega refused, in the operator's words: `demais` when the stream has too many pictures
// ("etiquetas demais: …"), else the spent budget.
std::string NaoEntregue(const Resultado& r, const std::string& demais);
// The reason, in the operator's words, a picture of that many dots is refused.
std::string Excesso(long largura, long altura, int pontosPorPolegada);
// How many characters fit in `maxPontos` at that cell width.
std::size_t CabemCaracteres(int larguraCelula, int maxPontos);

// The bars and spaces of the ESC/POS symbologies, widths in dots from the bar first, for
// `dados` as GS k sends them: UPC-A, EAN-13, EAN-8 (check digit added when left out), CODE39,
// ITF, CODABAR, CODE93, CODE128 (with its {A {B {C code set marks). `legenda` gets the text
// printed under it; nothing and `erro` set when the data cannot be encoded.
enum class Simbologia { UpcA, UpcE, Ean13, Ean8, Code39, Itf, Codabar, Code93, Code128 };
std::optional<std::vector<int>> Simbolo(Simbologia s, std::string_view dados, int modulo,
                                        std::string& legenda, std::string& erro);
// A QR code of `dados` at `modulo` dots a module, error correction 'L', 'M', 'Q' or 'H', with its
// quiet zone; an empty picture and `erro` set when it cannot be encoded.
Desenho Qr(std::string_view dados, int modulo, char correcao, std::string& erro);

// Interleaved 2 of 5: the wide/narrow pattern of bars and spaces, bar first, start and stop
// included; nothing when a character is not a digit. An odd count gets a leading zero, as the
// symbology pairs digits.
std::optional<std::string> Elementos2de5(std::string_view digitos);
// The check digit (modulo 10, weights 3 and 1 from the right) for the variants that add it.
char Digito2de5(std::string_view digitos);
// The bars of `elementos` (0 narrow, 1 wide; even indexes bars), `altura` dots high, with the
// human-readable line under them when `legenda` has text.
Desenho Barras(const std::string& elementos, int estreita, int larga, int altura,
               std::string_view legenda, Celula celulaLegenda, int* inicioDasBarras = nullptr);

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
// When `ateFolha`, it stops after the first check leaf it ejects and returns how many bytes it
// read (the rest of the capture goes on as it began); otherwise it reads to the end.
std::size_t LeEscPosEm(std::string_view bytes, std::size_t base, Resultado& r, const Opcoes& o,
                       bool ateFolha);
}  // namespace quorvelt::previa::interno
