// modprint caixinha SALAO CODIGO VALOR PROF [...]: one batch of tip slips, one slip per group
// of four arguments.

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (args.empty() || args.size() % 4 != 0)
    return ErroDeUso(VerboChamado("caixinha"),
                     "os argumentos vêm em grupos de quatro: SALAO CODIGO VALOR PROF");
  ModPrint controle;
  // A batch that could not begin prints no slip and is not ended.
  if (!controle.mSubImpCaixinha_inicia()) return kFalso;
  bool tudo = true;
  for (std::size_t i = 0; i < args.size(); i += 4) {
    tudo = controle.mSubImpCaixinha_print(args[i], args[i + 1], args[i + 2], args[i + 3]) && tudo;
  }
  tudo = controle.mSubImpCaixinha_finaliza() && tudo;
  return Status(tudo);
}

const Registro r{{"caixinha", "SALAO CODIGO VALOR PROF [SALAO CODIGO VALOR PROF ...]",
                  "mSubImpCaixinha_inicia, _print por grupo de quatro, _finaliza",
                  "Imprime um lote de caixinhas no aparelho escolhido nas configurações:\n"
                  "mSubImpCaixinha_inicia, um mSubImpCaixinha_print por grupo de quatro\n"
                  "argumentos e mSubImpCaixinha_finaliza. VALOR usa \".\" como separador\n"
                  "decimal. Saída 1 logo que o início devolve False; senão 0 somente quando\n"
                  "todas as chamadas devolveram True.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
