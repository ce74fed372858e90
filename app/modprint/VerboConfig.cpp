// modprint config [--nova] [--sistema] [SECAO CHAVE [VALOR]]: lists the store, reads a key, or
// writes it; a written key must be one of the store's keys (settings/Chaves.h), with a value of
// its kind, unless --nova says it is the host's own.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "devices/LinhaSerial.h"
#include "platform/Falha.h"
#include "settings/Armazem.h"
#include "settings/Chaves.h"

namespace quorvelt::cli {
namespace {

// Why a value cannot be stored under a known key, or "" when it can.
std::string Recusa(const Chave& c, const std::string& valor) {
  if (const auto motivo = ConfereValor(c, valor)) return *motivo;
  if (c.tipo == TipoChave::Linha) {
    try {
      LeSettings(valor);
    } catch (const Falha& f) {
      return f.descricao();
    }
  }
  return {};
}

// The table of keys, one a line: section, key (a family as "COM1 … COM16"), default, meaning,
// separated by tabs.
int ListaChaves() {
  for (const Chave& c : TabelaChaves()) {
    std::cout << c.secao << "\t" << NomeChave(c) << "\t" << c.padrao << "\t" << c.sentido << "\n";
  }
  return kOk;
}

int Roda(const std::vector<std::string>& todos) {
  const Verbo& v = VerboChamado("config");
  bool nova = false, sistema = false;
  std::size_t i = 0;
  for (; i < todos.size() && todos[i].starts_with("--"); ++i) {
    if (todos[i] == "--nova") {
      nova = true;
    } else if (todos[i] == "--sistema") {
      sistema = true;
    } else if (todos[i] == "--chaves" && todos.size() == 1) {
      return ListaChaves();
    } else {
      return ErroDeUso(v, "opção desconhecida: " + todos[i]);
    }
  }
  const std::vector<std::string> args(todos.begin() + static_cast<long>(i), todos.end());
  // An empty section or key would name the store's root, which holds no value of its own.
  if (args.size() >= 2 && (args[0].empty() || args[1].empty()))
    return ErroDeUso(v, "SECAO e CHAVE não podem ser vazias");
  if (nova && args.size() != 3) return ErroDeUso(v, "--nova é para gravar uma chave");
  const auto guardado = sistema ? NovoArmazemDoSistema() : NovoArmazemArquivo();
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
                  << " não existe";
        // A typo of a known key is named.
        std::size_t edicoes = 0;
        const std::string perto = ChaveMaisProxima(args[0], args[1], &edicoes);
        if (!ProcuraChave(args[0], args[1]) && edicoes > 0 && edicoes <= 2)
          std::cerr << " (a chave do componente mais próxima é " << perto << ")";
        std::cerr << "\n";
        return kFalso;
      }
      std::cout << Visivel(valor) << "\n";
      return kOk;
    }
    case 3: {
      std::string secao = args[0], chave = args[1];
      if (const Chave* c = ProcuraChave(secao, chave)) {
        // A known key is written as the table spells it (a family keeps its number).
        secao = c->secao;
        chave = c->ate == 0 ? std::string(c->chave)
                            : c->chave + chave.substr(std::string_view(c->chave).size());
        if (const std::string motivo = Recusa(*c, args[2]); !motivo.empty()) {
          return ErroDeUso(v, secao + "/" + chave + ": " + motivo);
        }
      } else if (!nova) {
        return ErroDeUso(v, "a chave " + Visivel(secao) + "/" + Visivel(chave) +
                                " não existe; a mais próxima é " + ChaveMaisProxima(secao, chave) +
                                " (para uma chave do programa hospedeiro, use --nova)");
      }
      armazem.Grava(secao, chave, args[2]);
      return kOk;
    }
    default:
      return ErroDeUso(v, "número de argumentos inválido");
  }
}

const Registro r{
    {"config", "[--nova] [--sistema] [SECAO CHAVE [VALOR]] | --chaves",
     "lista as configurações, lê uma chave ou grava-a",
     "Sem argumentos, lista as configurações (Secao/Chave=valor). Com SECAO CHAVE,\n"
     "mostra o valor (saída 1 quando a chave não existe). Com VALOR, grava-o: a chave\n"
     "deve ser uma das do componente e o valor, do seu tipo (saída 2, com a chave mais\n"
     "próxima, quando não é); --nova grava uma chave do programa hospedeiro.\n"
     "--sistema lê e grava o arquivo de todo o sistema (o primeiro de XDG_CONFIG_DIRS,\n"
     "ou /etc/xdg/Quorvelt/Quorvelt.ini), que vale onde o do usuário não tem a chave.\n"
     "--chaves lista as chaves do componente: seção, chave, padrão e significado.\n"
     "O arquivo do usuário é o de --config ou QUORVELT_CONFIG, ou o do usuário.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
