#pragma once
// The locales' separators and short dates, taken from Qt's locale data when the component is
// built (the generated table), so a slip knows its locale without mapping Qt Core. Names are
// read as Qt reads them ("pt_BR.UTF-8" is "pt_BR"); a name the table does not hold is left to
// Qt itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Ambiente.h"

namespace quorvelt::localidades {

// One locale's answers, as offsets into the table's text (the table is plain read-only data:
// nothing in it is relocated when the library is mapped).
struct Linha {
  std::uint32_t nome;     // "pt_BR", "pt", "C"
  std::uint32_t milhar;   // grouping character
  std::uint32_t decimal;  // decimal point
  std::uint32_t hora;     // between hour and minute
  std::uint32_t data;     // between day, month and year
  std::uint32_t formato;  // the short date's format ("dd/MM/yyyy")
  std::uint32_t meses;    // the twelve short month names one after another, where the format
                          // spells the month out; 0 where it does not
  char32_t zero;          // the locale's digit zero
  bool dataSoQt;          // a short date this formatting does not render as Qt does
};

// The generated table, sorted by name, and its text (every string ends in a NUL; offset 0 is
// the empty string).
extern const Linha kTabela[];
extern const std::size_t kTamanhoTabela;
extern const char kTexto[];

inline const char* Texto(std::uint32_t deslocamento) {
  return kTexto + deslocamento;
}

// The row for a locale name as the environment gives it; null when only Qt can answer it.
const Linha* Procura(std::string_view nome);

// The short date as Qt writes it with a format, the digits that start at `zero` and the
// twelve short month names one after another (null where the format spells no month out);
// false when the format holds a field this does not write (Qt then answers).
bool FormataData(std::string_view formato, char32_t zero, const char* meses, const DataHora& d,
                 std::string& saida);
// The same with a row's own.
bool FormataData(const Linha& linha, const DataHora& d, std::string& saida);

// The names Qt reads for numbers and for dates and times: LC_ALL, else LC_NUMERIC / LC_TIME,
// else LANG, else "C".
std::string NomeNumerico();
std::string NomeHora();

}  // namespace quorvelt::localidades
