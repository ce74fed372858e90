// modprint diagnostico: the technician's checklist: the store, every device and queue the
// settings use (the same items as modprint estado), then the installation (fonts, locale,
// modules), each failing or noteworthy item with its fix; --pacote ARQ writes it to one support
// file with the versions, the settings and the printer list. It asks nothing and writes no
// setting.

#include <cctype>
#include <iostream>
#include <sstream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "devices/Plataforma.h"
#include "devices/Verificacao.h"
#include "platform/Falha.h"
#include "settings/Armazem.h"
#include "settings/Compartilhadas.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

// A key whose name says it holds a secret is not copied into the support file. Names are
// compared without case, "_", "-" and ".", so "API_Key" is "apikey".
bool Segredo(const std::string& chave) {
  std::string c;
  for (char x : chave) {
    if (x != '_' && x != '-' && x != '.')
      c += static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
  }
  for (const char* s : {"senha", "password", "passwd", "pwd", "token", "segredo", "secret",
                        "apikey", "accesskey", "chave", "credencia", "credential", "auth", "privad",
                        "private", "cookie", "session", "sessao"}) {
    if (c.find(s) != std::string::npos) return true;
  }
  return false;
}

// A value that is an address with a password in it ("mqtt://ana:x@host") keeps the rest.
std::string SemSenhaNoEndereco(const std::string& valor) {
  const auto esquema = valor.find("://");
  if (esquema == std::string::npos) return valor;
  const auto inicio = esquema + 3;
  const auto fimHost = valor.find_first_of("/?#", inicio);
  const auto arroba = valor.rfind('@', fimHost == std::string::npos ? valor.size() : fimHost);
  if (arroba == std::string::npos || arroba < inicio) return valor;
  const auto doisPontos = valor.find(':', inicio);
  if (doisPontos == std::string::npos || doisPontos > arroba) return valor;
  return valor.substr(0, doisPontos + 1) + "(omitido)" + valor.substr(arroba);
}

std::string Impressoras(Plataforma& p) {
  std::ostringstream o;
  try {
    const auto nomes = p.impressoras.Printers();
    const std::string padrao = p.impressoras.DeviceName();
    for (const auto& n : nomes) o << (n == padrao ? "* " : "  ") << Visivel(n) << "\n";
  } catch (const Falha& f) {
    o << "(" << Visivel(f.descricao()) << ")\n";
  }
  return o.str();
}

int Roda(const std::vector<std::string>& args) {
  std::string pacote;
  if (args.size() == 2 && args[0] == "--pacote") {
    pacote = args[1];
  } else if (!args.empty()) {
    return ErroDeUso(VerboChamado("diagnostico"), "só aceita --pacote ARQ");
  }
  Plataforma& p = PlataformaPadrao();
  const auto sondas = NovasSondas(p);
  const Retrato r = RetratoDoArmazem(p.armazem);
  std::vector<ItemVerificacao> itens = VerificaArmazem(p, *sondas);
  for (auto& i : VerificaAparelhos(p, *sondas, r)) itens.push_back(std::move(i));
  for (auto& i : VerificaInstalacao(*sondas, r)) itens.push_back(std::move(i));
  const std::string lista = TextoDosItens(itens);
  std::cout << lista;
  if (!pacote.empty()) {
    std::ostringstream f;
    f << "== modprint diagnostico ==\n"
      << lista << "\n== versões ==\nmodprint " << Versao() << "\n"
      << sondas->Versoes() << "\n== configurações ==\n";
    for (const auto& [chave, valor] : NovoArmazemArquivo()->Tudo()) {
      f << Visivel(chave) << " = "
        << (Segredo(chave) ? "(omitido)" : Visivel(SemSenhaNoEndereco(valor))) << "\n";
    }
    f << "\n== impressoras ==\n"
      << Impressoras(p) << "\n== troca de teste com as portas (rastro) ==\n"
      << TrocaDeTeste(p, *sondas, r);
    // It holds the salon's settings and a trace: its owner's alone, written whole beside the
    // name asked for and renamed over it, so a link planted there is replaced, not followed.
    if (const std::string motivo = sondas->GravaPrivado(pacote, f.str()); !motivo.empty()) {
      std::cerr << "modprint diagnostico: não foi possível gravar " << utf8::SemControles(pacote)
                << " (" << motivo << ")\n";
      return kFalso;
    }
    std::cerr << "modprint diagnostico: pacote de suporte em " << utf8::SemControles(pacote)
              << "\n";
  }
  return Status(TudoPronto(itens));
}

const Registro r{
    {"diagnostico", "[--pacote ARQ]", "a lista de verificação do técnico, com o conserto",
     "Verifica o que o componente precisa nesta máquina, um item por linha, [ok],\n"
     "[aviso] ou [FALHA], com o conserto de cada aviso e falha: o arquivo de\n"
     "configurações pode ser lido e gravado, e a pergunta da caixinha foi respondida;\n"
     "os aparelhos que as configurações usam, como modprint estado os mostra (cada\n"
     "porta aberta como a impressão a abre, numa porta rfc2217:// o servidor confirma\n"
     "a linha de Comm; cada fila existe, aceita documentos, não está parada e é bruta\n"
     "ou de páginas como o documento pede; a impressora padrão das carteirinhas\n"
     "existe); Arial resolve para Liberation Sans; o locale pt_BR.UTF-8 existe; os\n"
     "módulos gui e cups carregam. Fontes, locale e módulos que nenhum documento das\n"
     "configurações usa são avisos. Não pergunta nada nem grava as configurações.\n"
     "--pacote ARQ grava num arquivo só do usuário (0600) a lista, as versões, as\n"
     "configurações (sem segredos), as impressoras e o rastro de uma troca inofensiva\n"
     "com cada porta (perguntas de estado DLE EOT onde Estado = escpos; senão só a\n"
     "abertura).\n"
     "Saída 0 quando nenhum item falha (avisos não contam), 1 se algum falha.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
