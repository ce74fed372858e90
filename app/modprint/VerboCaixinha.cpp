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
  const Verbo& v = VerboChamado("caixinha");
  ModPrint controle;
  AvisaArmazem(VerboChamado("caixinha"), controle);
  // A batch that could not begin prints no slip and is not ended.
  if (Resultado(v, "mSubImpCaixinha_inicia", controle.mSubImpCaixinha_inicia()) != kOk)
    return kFalso;
  // A False anywhere makes the batch's status 1; otherwise a call that printed nothing makes it
  // 3.
  int status = kOk;
  auto junta = [&](int s) {
    if (s == kFalso || (s == kNadaImpresso && status == kOk)) status = s;
  };
  for (std::size_t i = 0; i < args.size(); i += 4) {
    const bool r = controle.mSubImpCaixinha_print(args[i], args[i + 1], args[i + 2], args[i + 3]);
    const std::string metodo = "mSubImpCaixinha_print (caixinha " + std::to_string(i / 4 + 1) + ")";
    junta(Resultado(v, metodo, r));
  }
  junta(Resultado(v, "mSubImpCaixinha_finaliza", controle.mSubImpCaixinha_finaliza()));
  return status;
}

const Registro r{{"caixinha", "SALAO CODIGO VALOR PROF [SALAO CODIGO VALOR PROF ...]",
                  "mSubImpCaixinha_inicia, _print por grupo de quatro, _finaliza",
                  "Imprime um lote de caixinhas no aparelho escolhido nas configurações:\n"
                  "mSubImpCaixinha_inicia, um mSubImpCaixinha_print por grupo de quatro\n"
                  "argumentos e mSubImpCaixinha_finaliza. VALOR usa \".\" como separador\n"
                  "decimal. Saída 1 logo que o início devolve False; senão 1 quando alguma\n"
                  "chamada devolveu False, 3 quando alguma devolveu True sem imprimir e 0\n"
                  "quando todas imprimiram.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
