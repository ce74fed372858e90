#include "devices/ServicoImpressao.h"

namespace quorvelt {

bool SelecionaImpressora(ServicoImpressao& servico, const std::string& nome) {
  const auto nomes = servico.Printers();
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    if (nomes[i] == nome) {
      servico.Printer(i);
      return true;
    }
  }
  return false;
}

}  // namespace quorvelt
