// modprint barras CODIGO [CODIGO ...]: one line per code with its element string. Touches no
// device and no store, so it creates no control.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "barcode/CodificaBarras.h"
#include "barcode/DesenhaBarras.h"
#include "platform/Erros.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  if (args.empty()) return ErroDeUso(VerboChamado("barras"), "falta o código");
  int status = kOk;
  for (const std::string& codigo : args) {
    // A letter would be drawn as a 0: the bars of another code, never this one's.
    if (codigo.find_first_not_of("0123456789") != std::string::npos) {
      std::string mostrado = utf8::Valido(utf8::SemControles(codigo));
      if (utf8::Comprimento(mostrado) > 30) mostrado = utf8::Prefixo(mostrado, 30) + "...";
      std::cerr << "modprint barras: " << erro::Mensagem(erro::kCodigoNaoNumerico) << " (\""
                << mostrado << "\": só algarismos de 0 a 9)\n";
      status = kFalso;
      continue;
    }
    const std::string elementos = CodificaBarras(codigo);
    // A string longer than a page position can count could never be drawn.
    if (elementos.size() > static_cast<std::size_t>(barras::kMaximo)) {
      std::cerr << "modprint barras: " << erro::Mensagem(erro::kBarrasLimite) << " ("
                << elementos.size() << " elementos)\n";
      status = kFalso;
      continue;
    }
    std::cout << elementos << "\n";
  }
  std::cout.flush();
  return std::cout ? status : kFalso;
}

const Registro r{{"barras", "CODIGO [CODIGO ...]",
                  "a sequência de elementos do código de barras de cada CODIGO",
                  "Uma linha por CODIGO: a sequência de elementos do código de barras\n"
                  "Intercalado 2 de 5 (0 estreito, 1 largo; barras nas posições ímpares).\n"
                  "Saída 1 quando algum código não pôde ser escrito (algo além de algarismos, ou\n"
                  "mais de 32767 elementos).",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
