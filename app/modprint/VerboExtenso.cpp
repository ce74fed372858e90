// modprint extenso VALOR [VALOR ...]: the amount in words of each value, one line each, exactly
// as the check job writes it (trailing blank included). Touches no device and no store.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "platform/Falha.h"
#include "text/Extenso.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (args.empty()) return ErroDeUso(VerboChamado("extenso"), "falta o VALOR");
  int status = kOk;
  std::string linha;
  for (const auto& valor : args) {
    try {
      linha.clear();
      ExtensoEm(LeValorExato(valor), linha);
      linha += '\n';
      std::cout << linha;
    } catch (const Falha& f) {
      std::cout.flush();
      // The value is the host's text: its control characters would be terminal commands.
      std::cerr << "modprint extenso: \"" << utf8::SemControles(valor) << "\": " << f.descricao()
                << " (erro " << f.numero() << ")\n";
      status = kFalso;
    }
  }
  std::cout.flush();
  return status;
}

const Registro r{
    {"extenso", "VALOR [VALOR ...]", "cada VALOR por extenso, como no cheque",
     "Escreve cada VALOR por extenso, uma linha por valor, exatamente como no cheque\n"
     "(maiúsculas de hifenização e branco final incluídos). VALOR é lido como no cheque:\n"
     "o texto todo é um número, com \".\" antes dos centavos (brancos são ignorados).\n"
     "Um texto que não é só um número (\"12,50\", \"1e3\", \"\"), um valor negativo ou de\n"
     "100000000000.00 em diante não tem linha: a mensagem vai para stderr e a saída é 1.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
