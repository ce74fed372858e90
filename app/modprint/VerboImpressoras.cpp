// modprint impressoras: the installed printers in order, "* NAME" for the current one and
// "  NAME" for the others. It draws nothing, so it never starts a GUI.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "platform/Falha.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("impressoras"), "não leva argumentos");
  // The printers the library prints on, over the user's store.
  ServicoImpressao& servico = PlataformaPadrao().impressoras;
  try {
    const auto nomes = servico.Printers();
    const std::string atual = servico.DeviceName();
    // A folder's name may hold any byte but "/": control characters show as escapes.
    for (const auto& n : nomes) std::cout << (n == atual ? "* " : "  ") << Visivel(n) << "\n";
  } catch (const Falha& f) {
    std::cerr << "modprint impressoras: " << Visivel(f.descricao()) << "\n";
    return kFalso;
  }
  return kOk;
}

const Registro r{{"impressoras", "", "as impressoras instaladas, na ordem; \"*\" marca a atual",
                  "Lista as impressoras instaladas, na ordem do sistema, uma por linha:\n"
                  "\"* NOME\" para a atual (a padrão) e \"  NOME\" para as demais. Com a chave\n"
                  "Sistema/Impressoras apontando uma pasta, as impressoras são as subpastas dela.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
