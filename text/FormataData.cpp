// The short date written field by field as Qt writes a date format: quoted text kept, "''" a
// quote, d/dd the day, M/MM the month, MMM its short name, yy/yyyy the year, in the locale's
// digits; any other letter is text.

#include "text/Localidades.h"

#include <cstring>

#include "text/Utf8.h"

namespace quorvelt::localidades {

namespace {

// `n` with at least `largura` digits, zero-padded, in the digits that start at `zero`.
void Numero(int n, int largura, char32_t zero, std::string& s) {
  std::string d = std::to_string(n);
  if (static_cast<int>(d.size()) < largura) d.insert(0, largura - d.size(), '0');
  for (const char c : d) utf8::Codifica(zero + static_cast<char32_t>(c - '0'), s);
}

}  // namespace

bool FormataData(std::string_view f, char32_t zero, const char* meses, const DataHora& d,
                 std::string& saida) {
  saida.clear();
  std::size_t i = 0;
  while (i < f.size()) {
    if (f[i] == '\'') {
      ++i;
      if (i < f.size() && f[i] == '\'') {  // '' outside quotes
        saida += '\'';
        ++i;
        continue;
      }
      while (i < f.size()) {
        if (f[i] == '\'') {
          if (i + 1 < f.size() && f[i + 1] == '\'') {
            saida += '\'';
            i += 2;
            continue;
          }
          break;
        }
        saida += f[i++];
      }
      if (i < f.size()) ++i;
      continue;
    }
    const char c = f[i];
    std::size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    if (c == 'y') {
      if (n >= 4) {
        n = 4;
        Numero(d.ano, 4, zero, saida);
      } else if (n >= 2) {
        n = 2;
        Numero(d.ano % 100, 2, zero, saida);
      } else {
        saida += c;
      }
    } else if (c == 'M' || c == 'd') {
      if (n > 4) n = 4;
      const int valor = c == 'M' ? d.mes : d.dia;
      if (n <= 2) {
        Numero(valor, static_cast<int>(n), zero, saida);
      } else if (c == 'M' && n == 3 && d.mes >= 1 && d.mes <= 12 && meses) {
        const char* mes = meses;
        for (int m = 1; m < d.mes; ++m) mes += std::strlen(mes) + 1;
        saida += mes;
      } else {
        return false;  // names of days, long month names
      }
    } else {
      saida.append(f.substr(i, n));
    }
    i += n;
  }
  return true;
}

}  // namespace quorvelt::localidades
