// modprint config [SECAO CHAVE [VALOR]]: lists the store, reads a key, or writes it.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "settings/Armazem.h"

namespace quorvelt::cli {
namespace {

int Roda(const std::vector<std::string>& args) {
  const Verbo& v = VerboChamado("config");
  // An empty section or key would name the store's root, which holds no value of its own.
  if (args.size() >= 2 && (args[0].empty() || args[1].empty()))
    return ErroDeUso(v, "SECAO e CHAVE não podem ser vazias");
  const auto guardado = NovoArmazemArquivo();
  ArmazemArquivo& armazem = *guardado;
  // A path that holds no readable store is said, not shown as an empty one.
  const auto ilegivel = [&] {
    if (armazem.Problema().empty()) return false;
    std::cerr << "modprint config: não foi possível ler " << armazem.Arquivo() << " ("
              << armazem.Problema() << ")\n";
    return true;
  };
  switch (args.size()) {
    case 0: {
      const auto tudo = armazem.Tudo();
      if (ilegivel()) return kFalso;
      // A stored control character would act on the terminal, and a line break would make an
      // entry of its own: both show as escapes.
      for (const auto& [chave, valor] : tudo)
        std::cout << Visivel(chave) << "=" << Visivel(valor) << "\n";
      return kOk;
    }
    case 2: {
      // A sentinel no stored text can equal tells a missing key from an empty value.
      static const std::string kAusente("\x01\x02");
      const std::string valor = armazem.Le(args[0], args[1], kAusente);
      if (ilegivel()) return kFalso;
      if (valor == kAusente) {
        std::cerr << "modprint config: " << Visivel(args[0]) << "/" << Visivel(args[1])
                  << " não existe\n";
        return kFalso;
      }
      std::cout << Visivel(valor) << "\n";
      return kOk;
    }
    case 3:
      armazem.Grava(args[0], args[1], args[2]);
      return kOk;
    default:
      return ErroDeUso(v, "número de argumentos inválido");
  }
}

const Registro r{{"config", "[SECAO CHAVE [VALOR]]",
                  "lista as configurações, lê uma chave ou grava-a",
                  "Sem argumentos, lista as configurações (Secao/Chave=valor). Com SECAO CHAVE,\n"
                  "mostra o valor (saída 1 quando a chave não existe). Com VALOR, grava-o.\n"
                  "O arquivo é o de QUORVELT_CONFIG, ou o do usuário.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
