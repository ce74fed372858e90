// modprint parametros: creates a control and opens the printer settings dialog (AbreParametro);
// returns when the operator closes it.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "platform/Falha.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("parametros"), "não leva argumentos");
  // Decided before the control's start-up, so a machine with no display keeps its store as it
  // was.
  if (!DialogoPodeAbrir()) {
    std::cerr << "modprint parametros: não há tela para abrir a configuração das impressoras "
                 "(defina DISPLAY)\n";
    return kUso;
  }
  ModPrint controle;
  controle.AbreParametro();
  return kOk;
}

const Registro r{{"parametros", "", "AbreParametro: a janela de configuração (precisa de tela)",
                  "Cria o controle e abre a janela de configuração das impressoras\n"
                  "(AbreParametro). Precisa de tela (DISPLAY). Saída 0 quando a janela é\n"
                  "fechada; 2 sem tela.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
