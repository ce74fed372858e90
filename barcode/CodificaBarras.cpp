#include "barcode/CodificaBarras.h"

#include <string_view>
#include <vector>

#include "text/Utf8.h"

namespace quorvelt {

namespace {

// The digit each character stands for; a character is one code point, so "é" is a single 0.
std::vector<int> Digitos(std::string_view codigo) {
  std::vector<int> d;
  d.reserve(codigo.size());
  while (!codigo.empty()) {
    const std::string c = utf8::Prefixo(codigo, 1);
    d.push_back(c.size() == 1 && c[0] >= '0' && c[0] <= '9' ? c[0] - '0' : 0);
    codigo.remove_prefix(c.size());
  }
  return d;
}

}  // namespace

std::string CodificaBarras(std::string vCodigo) {
  std::vector<int> d = Digitos(vCodigo);
  if (d.size() % 2 != 0) d.insert(d.begin(), 0);
  std::string r;
  r.reserve(4 + 5 * d.size() + 3);
  r += kInicio2de5;
  for (std::size_t i = 0; i < d.size(); i += 2) {
    // The first digit of the pair makes the bars, the second the spaces between them.
    const std::string_view barras = kPadroes2de5[static_cast<std::size_t>(d[i])];
    const std::string_view espacos = kPadroes2de5[static_cast<std::size_t>(d[i + 1])];
    for (std::size_t k = 0; k < 5; ++k) {
      r += barras[k];
      r += espacos[k];
    }
  }
  r += kFim2de5;
  return r;
}

}  // namespace quorvelt
