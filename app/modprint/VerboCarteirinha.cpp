// modprint carteirinha CODIGO NOME: creates a control and prints one membership card on the
// device the settings choose.

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (args.size() != 2) return ErroDeUso(VerboChamado("carteirinha"), "são dois argumentos");
  ModPrint controle;
  AvisaArmazem(VerboChamado("carteirinha"), controle);
  return Resultado(VerboChamado("carteirinha"), "mSubImprimeCarteirinha",
                   controle.mSubImprimeCarteirinha(args[0], args[1]));
}

const Registro r{{"carteirinha", "CODIGO NOME", "mSubImprimeCarteirinha",
                  "Cria o controle e chama mSubImprimeCarteirinha: imprime a carteirinha do\n"
                  "sócio no tipo de ImpCart/Tipo (0 PPLB modelo1, 1 PPLB modelo2, 2 PPLA em\n"
                  "LPT1:, 3 Laser). Saída 0 quando impressa, 1 quando falhou, 3 para um tipo\n"
                  "fora da lista (nada impresso; o motivo vai para stderr).",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
