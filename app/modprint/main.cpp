// modprint: the host program for scripts, operators and tests. Each verb calls the method of
// the same meaning; see `modprint --help`.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/modprint/Verbos.h"
#include "control/ComDiario.h"
#include "control/ModPrint.h"
#include "platform/Desfazer.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt::cli {

namespace {

std::vector<Verbo>& Tabela() {
  static std::vector<Verbo> t;
  return t;
}

void Uso(std::ostream& o) {
  o << "uso: modprint [--sim | --nao] [--config ARQ] [--chave CHAVE] VERBO [ARGUMENTOS...]\n"
       "     modprint --help | modprint VERBO --help | modprint --version\n\n"
       "Opções globais (antes do verbo):\n"
       "  --sim, --nao  resposta às perguntas Sim/Não quando não há operador\n"
       "  --config ARQ  o arquivo de configurações (no lugar de QUORVELT_CONFIG)\n"
       "  --chave CHAVE o documento acontece uma vez só: com a mesma CHAVE já no diário,\n"
       "                nada é impresso de novo (saída 0, \"já impresso\" em stderr)\n"
       "  --help        esta ajuda\n"
       "  --version     a versão do programa\n\n"
       "Verbos:\n";
  auto verbos = Tabela();
  std::sort(verbos.begin(), verbos.end(),
            [](const Verbo& a, const Verbo& b) { return std::string(a.nome) < b.nome; });
  for (const auto& v : verbos) {
    o << "  " << v.nome << (*v.sinopse ? " " : "") << v.sinopse << "\n      " << v.resumo << "\n";
  }
  o << "\nSaída: 0 quando o método devolveu True, 1 quando devolveu False, 2 para erro de uso,\n"
       "3 quando devolveu True sem imprimir nada (motivo em stderr).\n"
       "QUORVELT_CONFIG, quando definida, é o arquivo de configurações.\n"
       "QUORVELT_RASTRO, quando definida, é o arquivo onde se acrescenta o rastro de cada byte\n"
       "enviado e recebido pelas portas e entregue às impressoras brutas.\n";
}

void AjudaVerbo(const Verbo& v) {
  std::cout << "uso: modprint " << v.nome << (*v.sinopse ? " " : "") << v.sinopse << "\n\n"
            << v.ajuda << "\n";
}

}  // namespace

void AvisaArmazem(const Verbo& v, const ModPrint& controle) {
  if (const std::string& motivo = ModPrintInterno::ArmazemRecusou(controle); !motivo.empty()) {
    std::cerr << "modprint " << v.nome << ": aviso: " << utf8::SemControles(motivo) << "\n";
  }
}

int Resultado(const Verbo& v, const std::string& metodo, bool resultado) {
  const Erro e = UltimoErro();
  if (!resultado) {
    std::cerr << "modprint " << v.nome << ": " << metodo
              << " devolveu False: " << (e.numero != 0 ? e.texto : "sem motivo conhecido");
    if (e.numero != 0) std::cerr << " (erro " << e.numero << ")";
    std::cerr << "\n";
  } else if (e.numero == erro::kJaImpresso) {
    // Printed before under the same key: the first outcome stands.
    std::cerr << "modprint " << v.nome << ": " << metodo << " devolveu True: " << e.texto
              << " (erro " << e.numero << ")\n";
  } else if (e.numero == erro::kAvisoImpressora) {
    // Printed: the printer or its queue only had something to say.
    std::cerr << "modprint " << v.nome << ": " << metodo
              << " devolveu True, com um aviso: " << e.texto << " (erro " << e.numero << ")\n";
  } else if (e.numero != 0) {
    std::cerr << "modprint " << v.nome << ": " << metodo
              << " devolveu True sem imprimir: " << e.texto << " (erro " << e.numero << ")\n";
    return kNadaImpresso;
  }
  return Status(resultado);
}

Registro::Registro(const Verbo& v) {
  Tabela().push_back(v);
}

const std::vector<Verbo>& Verbos() {
  return Tabela();
}

int ErroDeUso(const Verbo& v, const std::string& motivo) {
  if (!motivo.empty()) std::cerr << "modprint " << v.nome << ": " << motivo << "\n";
  std::cerr << "uso: modprint " << v.nome << (*v.sinopse ? " " : "") << v.sinopse << "\n";
  return kUso;
}

const Verbo& VerboChamado(const char* nome) {
  for (const auto& v : Tabela()) {
    if (std::string(v.nome) == nome) return v;
  }
  static const Verbo kNenhum{"?", "", "", "", nullptr};
  return kNenhum;
}

}  // namespace quorvelt::cli

int main(int argc, char** argv) {
  using namespace quorvelt;
  using namespace quorvelt::cli;
  // Killed in the middle of a batch, the program puts back what it holds (serial lines as they
  // were, no hidden temporary left in a printer folder).
  desfazer::AoSerMorto();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--sim") {
      DefineRespostaPadrao(true);
    } else if (args[i] == "--nao") {
      DefineRespostaPadrao(false);
    } else if (args[i] == "--chave") {
      if (i + 1 >= args.size() || args[i + 1].empty() || !ChaveValida(args[i + 1])) {
        std::cerr << "modprint: --chave pede uma CHAVE (até 200 bytes, sem caracteres de "
                     "controle)\n";
        Uso(std::cerr);
        return kUso;
      }
      ModPrintInterno::ChaveDoProcesso(args[++i]);
    } else if (args[i] == "--config" || args[i].starts_with("--config=")) {
      // The store of this run, for every verb and the library alike.
      std::string arquivo;
      if (args[i] == "--config") {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
          std::cerr << "modprint: --config precisa do caminho do arquivo de configurações\n";
          return kUso;
        }
        arquivo = args[++i];
      } else {
        arquivo = args[i].substr(9);
      }
      if (arquivo.empty()) {
        std::cerr << "modprint: --config precisa do caminho do arquivo de configurações\n";
        return kUso;
      }
      setenv("QUORVELT_CONFIG", arquivo.c_str(), 1);
    } else if (args[i] == "--help") {
      Uso(std::cout);
      return kOk;
    } else if (args[i] == "--version") {
      std::cout << "modprint " << Versao() << "\n";
      return kOk;
    } else {
      // One line: a typo should not scroll the screen away.
      std::cerr << "modprint: opção desconhecida: " << utf8::SemControles(args[i])
                << " (veja modprint --help)\n";
      return kUso;
    }
  }
  if (i >= args.size()) {
    Uso(std::cerr);
    return kUso;
  }
  const std::string nome = args[i++];
  std::vector<std::string> resto(args.begin() + static_cast<long>(i), args.end());
  const Verbo* verbo = nullptr;
  for (const auto& v : Verbos()) {
    if (nome == v.nome) verbo = &v;
  }
  if (!verbo) {
    std::cerr << "modprint: verbo desconhecido: " << utf8::SemControles(nome)
              << " (veja modprint --help)\n";
    return kUso;
  }
  if (resto.size() == 1 && resto[0] == "--help") {
    AjudaVerbo(*verbo);
    return kOk;
  }
  if (!resto.empty() && resto[0] == "--") resto.erase(resto.begin());
  try {
    return verbo->roda(resto);
  } catch (const OperadorAusente& e) {
    std::cerr << "modprint: " << utf8::SemControles(e.what()) << ". Use --sim ou --nao.\n";
    return kUso;
  } catch (const Falha& e) {
    std::cerr << "modprint: " << utf8::SemControles(e.descricao()) << " (erro " << e.numero()
              << ")\n";
    return kFalso;
  } catch (const std::exception& e) {
    std::cerr << "modprint: " << utf8::SemControles(e.what()) << "\n";
    return kFalso;
  }
}
