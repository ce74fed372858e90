#pragma once
// The bench of the tests that drive a whole control on the fakes: the printers a salon has
// ("Etiquetas", "ImpCheque", "ImpChq"), the tip-slip question already answered, COM1 chosen,
// and the row's own store keys on top.

#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/Fakes.h"

namespace quorvelt::teste {

using Chaves = std::vector<std::pair<std::string, std::string>>;  // "Secao/Chave", value

inline void PreparaSalao(fakes::Bancada& b, const Chaves& chaves) {
  b.impressoras.nomes = {"Etiquetas", "ImpCheque", "ImpChq"};
  b.armazem.valores[{"Salao", "FlaCaixinha"}] = "S";
  b.armazem.valores[{"Salao", "Serial"}] = "1";
  for (const auto& [chave, valor] : chaves) {
    const auto barra = chave.find('/');
    b.armazem.valores[{chave.substr(0, barra), chave.substr(barra + 1)}] = valor;
  }
  // A salon that prints PPLB labels has its label printer installed raw, as those cards need.
  const auto tipo = b.armazem.valores.find({"ImpCart", "Tipo"});
  if (tipo != b.armazem.valores.end() && (tipo->second == "0" || tipo->second == "1"))
    b.impressoras.brutas.insert("Etiquetas");
}

}  // namespace quorvelt::teste
