// modprint estado: the checklist's devices: each device and queue the settings use, opened or
// asked as printing would, with what the print server and the device itself say. It asks the
// operator nothing and writes nothing.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "devices/Plataforma.h"
#include "devices/Verificacao.h"
#include "settings/Compartilhadas.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("estado"), "não leva argumentos");
  Plataforma& p = PlataformaPadrao();
  const auto sondas = NovasSondas(p);
  const auto itens = VerificaAparelhos(p, *sondas, RetratoDoArmazem(p.armazem));
  std::cout << TextoDosItens(itens);
  return Status(TudoPronto(itens));
}

const Registro r{
    {"estado", "", "o estado de cada aparelho que as configurações usam",
     "Um item por aparelho que as configurações usam, como a impressão o abre: a porta\n"
     "serial escolhida (aberta com a linha de Comm), LPT1, as filas \"ImpCheque\" e\n"
     "\"ImpChq\" e a impressora padrão das carteirinhas (o estado e o tipo de cada uma,\n"
     "segundo o servidor de impressão) e, onde a seção Estado manda perguntar (escpos),\n"
     "o que diz a própria impressora. Cada item é [ok], [aviso] ou [FALHA], com o\n"
     "conserto. Não pergunta nada nem grava as configurações. São as mesmas linhas\n"
     "que modprint diagnostico dá para os aparelhos.\n"
     "Saída 0 quando nenhum item falha (avisos não contam), 1 se algum falha.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
