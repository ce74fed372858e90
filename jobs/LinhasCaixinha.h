#pragma once
// The lines of one tip slip, built as values before anything reaches a device, so that a slip
// that cannot be laid out leaves nothing behind.

#include <optional>
#include <string>
#include <vector>

#include "platform/Ambiente.h"

namespace quorvelt {

// What a line of the slip holds.
struct ItemCaixinha {
  enum class Tipo {
    Cabecalho,  // salon name flush left, code flush right
    Data,       // date and time flush left, "R$ " and the amount flush right
    Regra,      // the width in copies of `caractere`
    Prof,       // the professional's name followed by `texto`
    Texto,      // `texto` as it is ("" is an empty line)
  };
  Tipo tipo;
  char caractere = 0;
  const char* texto = "";
};

// A slip printer: its width in characters and its lines in order.
struct ModeloCaixinha {
  std::size_t largura;
  std::vector<ItemCaixinha> itens;
};

// The Epson "ImpCheque": 36 characters, 22 lines.
const ModeloCaixinha& ModeloEpson();
// The serial slip printer: 40 characters, 17 lines.
const ModeloCaixinha& ModeloSerial();

// The host's texts for one slip.
struct TextosCaixinha {
  std::string vNomeSalao;
  std::string vCodDempio;
  std::string vValor;
  std::string vProf;
};

// The moment and the locale as the slip shows them.
struct CarimboCaixinha {
  std::string data;     // D: the locale's short date
  std::string hora;     // T: HH:MM:SS with the locale's time separator
  std::string milhar;   // grouping character of the amount
  std::string decimal;  // decimal character of the amount
};

// "HH:MM:SS" with the given separator: hours 00 to 23, minutes, seconds.
std::string HoraCaixinha(const DataHora& agora, const std::string& separador);

// D, T and the amount's separators, read once from the clock and the locale.
CarimboCaixinha Carimbo(Relogio& relogio, Localidade& localidade);

// The slip's lines, without line ends. Control characters are taken out of the salon's name,
// the code and the professional's name first, and each invalid byte becomes U+FFFD (one
// character, "?" on the wire). Nothing when the header or the date line does not
// fit the width. An amount that is neither blank (zero) nor wholly a number is a Falha
// erro::kValorIlegivel.
std::optional<std::vector<std::string>> LinhasCaixinha(const ModeloCaixinha& modelo,
                                                       const TextosCaixinha& textos,
                                                       const CarimboCaixinha& carimbo);

}  // namespace quorvelt
