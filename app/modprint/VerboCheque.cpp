// modprint cheque VALOR DATA NUMERO FAVORECIDO: creates a control and prints one check with
// mSubImprimeCheque on the device the settings choose.

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (args.size() != 4)
    return ErroDeUso(VerboChamado("cheque"), "são quatro argumentos: VALOR DATA NUMERO FAVORECIDO");
  ModPrint controle;
  AvisaArmazem(VerboChamado("cheque"), controle);
  return Resultado(VerboChamado("cheque"), "mSubImprimeCheque",
                   controle.mSubImprimeCheque(args[0], args[1], args[2], args[3]));
}

const Registro r{
    {"cheque", "VALOR DATA NUMERO FAVORECIDO", "mSubImprimeCheque",
     "Imprime um cheque (mSubImprimeCheque): VALOR com \".\" antes dos centavos, DATA do\n"
     "bom para como aaaammdd, NUMERO do cheque (só no aviso) e FAVORECIDO. O dispositivo é o\n"
     "da configuração Impressora/Cheque: 0 impressora de cheque serial, 1 a impressora\n"
     "\"ImpChq\", outro valor nada. Saída 0 quando impresso, 1 na falha, 3 quando nada foi\n"
     "impresso (sem a impressora \"ImpChq\", ou outro valor): o motivo vai para stderr.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
