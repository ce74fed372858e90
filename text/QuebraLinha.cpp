#include "text/QuebraLinha.h"

#include <vector>

#include "text/Utf8.h"

namespace quorvelt {

namespace {

// Byte offset where each character starts, and the end of the text last.
// The amount in words is plain ASCII, so that case is the quick one.
std::vector<std::size_t> Inicios(std::string_view s) {
  std::vector<std::size_t> r;
  r.reserve(s.size() + 1);
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::size_t i = 0;
  while (i < s.size()) {
    r.push_back(i);
    i += ascii ? 1 : utf8::Prefixo(s.substr(i), 1).size();
  }
  r.push_back(s.size());
  return r;
}

}  // namespace

std::string QuebraLinha(std::string_view vTexto, int vTamanho) {
  const auto inicios = Inicios(vTexto);
  const std::size_t total = inicios.size() - 1;
  if (vTamanho >= 0 && total <= static_cast<std::size_t>(vTamanho)) return std::string(vTexto);
  for (int n = vTamanho; n > 0; --n) {
    // The character n is one byte when it is a blank or a capital, whatever the text holds.
    const std::size_t fim = inicios[static_cast<std::size_t>(n)];
    const char c = vTexto[inicios[static_cast<std::size_t>(n) - 1]];
    if (c == ' ') return std::string(vTexto.substr(0, fim));
    if (c >= 'A' && c <= 'Z') return std::string(vTexto.substr(0, fim)) + "-";
  }
  return "-";
}

LinhasExtenso Linhas(std::string_view texto, int largura) {
  // No room at all is the least a line can have; a negative count of fill stars is none.
  largura = largura < 0 ? 0 : largura;
  const std::string b = QuebraLinha(texto, largura);
  const std::size_t tamA = utf8::Comprimento(texto);
  const std::size_t tamB = utf8::Comprimento(b);
  LinhasExtenso r;
  std::size_t continua;  // first character of the second line, from 0
  if (tamA <= static_cast<std::size_t>(largura)) {
    r.l1 = b + " " + std::string(static_cast<std::size_t>(largura) - tamA, '*');
    continua = tamA;
  } else {
    r.l1 = b;
    continua = !b.empty() && b.back() == '-' ? tamB - 1 : tamB;
  }
  const std::string resto = utf8::SemBrancos(utf8::Trecho(texto, continua, kLarguraSegunda));
  const std::size_t tamResto = utf8::Comprimento(resto);
  r.l2 = resto + " " + std::string(kLarguraSegunda - tamResto, '*');
  r.l1 = utf8::Maiusculas(r.l1);
  r.l2 = utf8::Maiusculas(r.l2);
  return r;
}

}  // namespace quorvelt
