// modprint ativo: creates a control (its start-up runs) and asks mActive.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("ativo"), "não leva argumentos");
  ModPrint controle;
  // A store that cannot be written is said: each start would ask again and store nothing.
  if (const std::string& motivo = ModPrintInterno::ArmazemRecusou(controle); !motivo.empty()) {
    std::cerr << "modprint ativo: " << utf8::SemControles(motivo) << "\n";
    return kFalso;
  }
  return Status(controle.mActive());
}

const Registro r{{"ativo", "", "mActive: cria o controle e responde que está ativo",
                  "Cria o controle (lê as configurações e, na primeira vez, pergunta se emite\n"
                  "impressão de caixinha) e chama mActive. Saída 0; 1 quando as configurações\n"
                  "não puderam ser gravadas (o motivo em stderr).",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
