// modprint diagnostico: a technician's checklist of what the component needs on this machine,
// each failing line with its fix; --pacote ARQ writes it to one support file with the versions,
// the settings and the printer list.

#include <fcntl.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "adapters/biblioteca/ArmazemIni.h"
#include "adapters/biblioteca/Motivos.h"
#include "adapters/biblioteca/Rede.h"
#include "adapters/modulos/Modulos.h"
#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

struct Item {
  bool ok;
  std::string texto, conserto;
};

std::string Saida(const std::string& comando) {
  std::string r;
  if (FILE* f = ::popen(comando.c_str(), "r")) {
    char buf[1024];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && r.size() < 65536) r.append(buf, n);
    ::pclose(f);
  }
  return r;
}

// A network device reached as the component reaches it: the address read, the host found
// (through the component's resolver, within its bound) and connected to within two seconds.
// Empty when it connects; otherwise why not.
std::string Conecta(const std::string& valor) {
  std::string motivo;
  const rede::Endereco endereco = rede::LeEndereco(valor, motivo);
  if (!motivo.empty()) return motivo;
  const rede::Conexao c = rede::Conecta(endereco, rede::kPrazoNome, std::chrono::seconds(2));
  if (c.fd < 0) return c.motivo;
  rede::Fecha(c.fd, false);
  return {};
}

// A mapped device: opened as the component will open it, or connected when it is on the net.
Item Dispositivo(ArmazemIni& armazem, const std::string& porta, const std::string& padrao,
                 const char* grupo) {
  const std::string dev = armazem.Le("Portas", porta, padrao);
  const std::string nome = porta + " (" + dev + ")";
  if (rede::EDeRede(dev)) {
    const std::string e = Conecta(dev);
    if (e.empty()) return {true, nome + ": conecta", {}};
    return {false, nome + ": " + e,
            "confira se o servidor serial ou a impressora de rede está ligado e o endereço"};
  }
  if (::access(dev.c_str(), F_OK) != 0) {
    return {false, nome + ": não existe",
            "ligue o aparelho, ou aponte Portas/" + porta + " para ele (modprint config Portas " +
                porta + " /dev/...)"};
  }
  if (::access(dev.c_str(), W_OK) != 0) {
    const std::string quem = motivos::QuemPodeUsar(
        dev, porta == "LPT1" ? motivos::Porta::Paralela : motivos::Porta::Serial);
    return {false, nome + ": o usuário não pode abrir",
            !quem.empty() ? quem
                          : std::string("entre no grupo ") + grupo + " (sudo usermod -aG " + grupo +
                                " $USER) e entre de novo na sessão"};
  }
  return {true, nome + ": pode ser aberto", {}};
}

std::vector<Item> Verifica(std::ostringstream& impressoras) {
  std::vector<Item> v;
  ModPrint controle;  // start-up loads the settings
  (void)controle;
  Plataforma& p = PlataformaPadrao();
  ArmazemIni armazem;
  const Retrato r = RetratoAtual();

  // The store.
  {
    const std::string arq = armazem.Arquivo();
    armazem.Le("Impressora", "Caixinha", "");
    const std::string pasta = std::filesystem::path(arq).parent_path().string();
    const bool le = armazem.Problema().empty();
    const bool grava = ::access(arq.c_str(), W_OK) == 0 ||
                       (::access(arq.c_str(), F_OK) != 0 && ::access(pasta.c_str(), W_OK) == 0);
    v.push_back({le && grava,
                 "configurações " + arq + (le ? "" : ": " + armazem.Problema()) +
                     (grava ? "" : ": não pode ser gravado"),
                 "dê ao usuário a leitura e a escrita do arquivo e da pasta " + pasta});
  }
  // The devices the settings use.
  if (r.caixinha == TipoCaixinha::Serial || r.cheque == TipoCheque::Serial) {
    if (r.serial >= 1 && r.serial <= 4) {
      v.push_back(Dispositivo(armazem, "COM" + std::to_string(r.serial),
                              "/dev/ttyS" + std::to_string(r.serial - 1), "dialout"));
    } else {
      v.push_back(
          {false, "porta serial: nenhuma escolhida", "escolha a porta em \"Configuração\""});
    }
  }
  if (r.carteirinha == TipoCarteirinha::Ppla) {
    v.push_back(Dispositivo(armazem, "LPT1", "/dev/lp0", "lp"));
  }
  // The print server and the queues the documents need, each of the kind its document needs.
  try {
    const auto nomes = p.impressoras.Printers();
    const std::string padrao = p.impressoras.DeviceName();
    v.push_back(
        {true,
         "servidor de impressão: responde (" + std::to_string(nomes.size()) + " impressoras)",
         {}});
    for (const auto& n : nomes) impressoras << (n == padrao ? "* " : "  ") << Visivel(n) << "\n";
    struct Fila {
      std::string nome;
      bool bruta;
    };
    std::vector<Fila> filas;
    if (r.caixinha == TipoCaixinha::Epson) filas.push_back({"ImpCheque", true});
    if (r.cheque == TipoCheque::ImpChq) filas.push_back({"ImpChq", false});
    if (r.carteirinha != TipoCarteirinha::Ppla && !padrao.empty()) {
      filas.push_back({padrao, r.carteirinha != TipoCarteirinha::Laser});
    }
    for (const Fila& f : filas) {
      if (!SelecionaImpressora(p.impressoras, f.nome)) {
        v.push_back({false, "fila " + f.nome + ": não existe",
                     "crie-a com \"lpadmin -p " + f.nome + " -E -v DISPOSITIVO" +
                         (f.bruta ? " -m raw\"" : " -m everywhere\" (ou o PPD da impressora)")});
        continue;
      }
      const bool bruta = !p.impressoras.Desenha();
      v.push_back({bruta == f.bruta,
                   "fila " + f.nome + ": " + (bruta ? "bruta" : "de páginas") +
                       (bruta == f.bruta ? ""
                                         : std::string(", mas o documento pede ") +
                                               (f.bruta ? "uma fila bruta" : "páginas")),
                   "refaça a fila com \"lpadmin -p " + f.nome +
                       (f.bruta ? " -m raw\"" : " -m everywhere\"")});
    }
  } catch (const Falha& f) {
    v.push_back({false, "servidor de impressão: " + f.descricao(),
                 "inicie o CUPS (sudo systemctl start cups) ou confira CUPS_SERVER e "
                 "/etc/cups/client.conf"});
  }
  // Fonts, locale and modules.
  const std::string fonte = utf8::SemBrancos(Saida("fc-match Arial 2>/dev/null"));
  v.push_back({fonte.find("Liberation Sans") != std::string::npos,
               "fonte Arial: " + (fonte.empty() ? std::string("fc-match não respondeu") : fonte),
               "instale fonts-liberation (sudo apt-get install fonts-liberation fontconfig)"});
  const std::string locais = Saida("locale -a 2>/dev/null");
  const bool ptBr = locais.find("pt_BR.utf8") != std::string::npos ||
                    locais.find("pt_BR.UTF-8") != std::string::npos;
  v.push_back({ptBr, std::string("locale pt_BR.UTF-8: ") + (ptBr ? "existe" : "não existe"),
               "gere-o (sudo dpkg-reconfigure locales, marcando pt_BR.UTF-8)"});
  for (const char* m : {"gui", "cups"}) {
    try {
      if (std::string(m) == "gui") {
        modulos::Gui(erro::kSemImpressora);
      } else {
        modulos::Cups(erro::kSemImpressora);
      }
      v.push_back({true, std::string("módulo ") + m + ": carrega", {}});
    } catch (const Falha& f) {
      v.push_back({false, std::string("módulo ") + m + ": " + f.descricao(),
                   "reinstale o pacote do componente"});
    }
  }
  return v;
}

// A key whose name says it holds a secret is not copied into the support file.
bool Segredo(const std::string& chave) {
  std::string c = chave;
  for (char& x : c) x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
  for (const char* s : {"senha", "password", "passwd", "token", "segredo"}) {
    if (c.find(s) != std::string::npos) return true;
  }
  return false;
}

int Roda(const std::vector<std::string>& args) {
  std::string pacote;
  if (args.size() == 2 && args[0] == "--pacote") {
    pacote = args[1];
  } else if (!args.empty()) {
    return ErroDeUso(VerboChamado("diagnostico"), "só aceita --pacote ARQ");
  }
  std::ostringstream impressoras;
  const std::vector<Item> itens = Verifica(impressoras);
  std::ostringstream lista;
  bool tudo = true;
  for (const Item& i : itens) {
    lista << (i.ok ? "[ok]    " : "[FALHA] ") << utf8::SemControles(i.texto) << "\n";
    if (!i.ok) lista << "        conserto: " << i.conserto << "\n";
    tudo = tudo && i.ok;
  }
  std::cout << lista.str();
  if (!pacote.empty()) {
    std::ofstream f(pacote, std::ios::binary | std::ios::trunc);
    f << "== modprint diagnostico ==\n"
      << lista.str() << "\n== versões ==\nmodprint " << Versao() << "\nQt " << qVersion() << "\n"
      << Saida("uname -srm 2>/dev/null") << "\n== configurações ==\n";
    ArmazemIni armazem;
    for (const auto& [chave, valor] : armazem.Tudo()) {
      f << Visivel(chave) << " = " << (Segredo(chave) ? "(omitido)" : Visivel(valor)) << "\n";
    }
    f << "\n== impressoras ==\n" << impressoras.str();
    f.flush();
    if (!f) {
      std::cerr << "modprint diagnostico: não foi possível gravar " << pacote << "\n";
      return kFalso;
    }
    std::cerr << "modprint diagnostico: pacote de suporte em " << pacote << "\n";
  }
  return Status(tudo);
}

const Registro r{
    {"diagnostico", "[--pacote ARQ]", "a lista de verificação do técnico, com o conserto",
     "Verifica o que o componente precisa nesta máquina, uma linha por item, e dá o\n"
     "conserto de cada item que falha: o arquivo de configurações pode ser lido e\n"
     "gravado; cada aparelho mapeado pode ser aberto (grupos dialout e lp) ou, na rede,\n"
     "conecta; o servidor de impressão responde; cada fila que as configurações pedem\n"
     "existe e é bruta ou de páginas como o documento pede; Arial resolve para\n"
     "Liberation Sans; o locale pt_BR.UTF-8 existe; os dois módulos carregam.\n"
     "--pacote ARQ grava num arquivo a lista, as versões, as configurações (sem\n"
     "segredos) e as impressoras. Saída 0 quando tudo está certo, 1 se algo falha.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
