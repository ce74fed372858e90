// Any text (invalid UTF-8 included) and any width through the cut of the check's words line:
// the first line is the text or a start of it, never longer than the width allows, and the
// second line is always 73 characters.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/Exige.h"
#include "text/QuebraLinha.h"
#include "text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvelt;
  FuzzedDataProvider dados(data, size);
  const int largura = dados.ConsumeIntegral<int>();
  // A width of the paper the lines are printed on, from nothing to well past any check.
  const int larguraLinhas = dados.ConsumeIntegralInRange<int>(-100, 2000);
  const std::string texto = dados.ConsumeRemainingBytesAsString();
  const std::size_t n = utf8::Comprimento(texto);

  const std::string q = QuebraLinha(texto, largura);
  if (largura >= 0 && n <= static_cast<std::size_t>(largura)) {
    Exige(q == texto);
  } else if (q != "-") {
    // A start of the text that ends at a blank, or at a capital followed by the hyphen.
    const bool hifen = q.back() == '-';
    const std::string inicio = hifen ? q.substr(0, q.size() - 1) : q;
    Exige(!inicio.empty() && texto.compare(0, inicio.size(), inicio) == 0);
    Exige(utf8::Comprimento(inicio) <= static_cast<std::size_t>(largura));
    Exige(hifen ? (inicio.back() >= 'A' && inicio.back() <= 'Z') : inicio.back() == ' ');
  }

  const auto l = Linhas(texto, larguraLinhas);
  const std::size_t l1 = utf8::Comprimento(l.l1);
  Exige(utf8::Comprimento(l.l2) == static_cast<std::size_t>(kLarguraSegunda) + 1);
  // The words end in one blank, and "*" fill the rest.
  const auto estrelas = l.l2.find_last_not_of('*');
  Exige(estrelas != std::string::npos && l.l2[estrelas] == ' ');
  if (larguraLinhas >= 0 && n <= static_cast<std::size_t>(larguraLinhas))
    Exige(l1 == static_cast<std::size_t>(larguraLinhas) + 1);
  else
    Exige(l1 <= static_cast<std::size_t>(larguraLinhas < 0 ? 0 : larguraLinhas) + 1);
  return 0;
}
