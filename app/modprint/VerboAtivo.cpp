// modprint ativo: creates a control (its start-up runs) and asks mActive.

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("ativo"), "não leva argumentos");
  ModPrint controle;
  return Status(controle.mActive());
}

const Registro r{{"ativo", "", "mActive: cria o controle e responde que está ativo",
                  "Cria o controle (lê as configurações e, na primeira vez, pergunta se emite\n"
                  "impressão de caixinha) e chama mActive. Saída 0.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
