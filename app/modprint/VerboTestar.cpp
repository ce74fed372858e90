// modprint testar: the serial port test of the settings dialog's "Testar", on COM1 to COM4
// with the stored line settings.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "devices/TestePortas.h"
#include "settings/Retrato.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("testar"), "não leva argumentos");
  ModPrint controle;  // start-up loads the line settings from the store
  Plataforma& p = PlataformaPadrao();
  // The dialog's own port, not the control's.
  const auto comm = p.NovaSerial();
  // The operator's boxes carry the standard messages; the technician reads here which device
  // failed and why.
  const int recebidas = TestaPortas(*comm, RetratoAtual().comm, p.operador, p.eventos,
                                    [](std::int16_t porta, const std::string& descricao) {
                                      std::cerr << "modprint testar: COM" << porta << ": "
                                                << utf8::SemControles(descricao) << "\n";
                                    });
  return Status(recebidas == 4);
}

const Registro r{
    {"testar", "", "o teste das portas seriais COM1 a COM4 (\"Testar\")",
     "Testa as portas seriais COM1 a COM4, como o botão \"Testar\" das configurações:\n"
     "para cada porta, um aviso, e o texto de teste (TESTE seis vezes) enviado com\n"
     "as configurações de linha gravadas (Impressora/Comm). O dispositivo de cada\n"
     "porta vem de Portas/COMn. Saída 0 quando as quatro portas receberam o texto.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
