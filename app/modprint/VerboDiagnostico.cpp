// modprint diagnostico: a technician's checklist of what the component needs on this machine,
// each failing line with its fix; --pacote ARQ writes it to one support file with the versions,
// the settings and the printer list.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "adapters/modulos/Modulos.h"
#include "adapters/ports/Rastro.h"
#include "adapters/ports/Rede.h"
#include "adapters/ports/Transporte.h"
#include "adapters/store/ArmazemIni.h"
#include "adapters/system/Caminho.h"
#include "adapters/system/Motivos.h"
#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "devices/ConsultaEstado.h"
#include "devices/EnviaSerial.h"
#include "devices/LinhaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

// The support file names the Qt the pages and the dialog would use (the qt module's).
std::string VersaoQt() {
  try {
    return modulos::Qt(erro::kInterno).Versao();
  } catch (const Falha& f) {
    return std::string("(") + f.what() + ")";
  }
}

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

using Clock = std::chrono::steady_clock;

// How long the diagnosis waits for a device server's answers on the line, as printing does.
constexpr std::chrono::milliseconds kPrazoLinha = rede::kPrazoConexao;

const char* const kConfiraRede =
    "confira se o servidor serial ou a impressora de rede está ligado e o endereço";

// A TCP connection to the device at `valor` (socket://HOST:PORT), within two seconds; the name
// is found as the component finds it, so a test answers it itself. Empty when it connects.
std::string Conecta(const std::string& valor) {
  std::string motivo;
  const rede::Endereco e = rede::LeEndereco(valor, motivo);
  if (!motivo.empty()) return motivo;
  const rede::Conexao c = rede::Conecta(e, rede::kPrazoNome, std::chrono::milliseconds(2000));
  if (c.fd < 0) return c.motivo;
  rede::Fecha(c.fd, false);
  return {};
}

std::string Segundos(std::chrono::milliseconds t) {
  return std::to_string((t.count() + 999) / 1000) + " s";
}

// The line of the stored "Comm" setting asked of a device server over RFC 2217, through the
// transport as printing asks it, and what the server did with it: ok only once it confirmed.
Item LinhaNoServidor(const std::string& porta, const std::string& dev, const std::string& comm) {
  const std::string nome = porta + " (" + dev + ")";
  LinhaSerial linha;
  try {
    linha = LeSettings(comm);
  } catch (const Falha& f) {
    return {false, nome + ": " + f.descricao(),
            "corrija a linha em \"Configuração\" (modprint config Impressora Comm 9600,n,8,1)"};
  }
  const std::string texto = TextoLinha(linha);
  std::unique_ptr<Transporte> t;
  std::string motivo;
  bool conectou = false;
  try {
    t = AbreTransporte(dev, UsoDaPorta::Serial, porta);
    conectou = true;
    t->Configura(linha);
    Entrada entrada(4096);
    const auto ate = Clock::now() + kPrazoLinha;
    while (!t->LinhaPronta()) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
      if (resta.count() <= 0) break;
      t->Escreve({});  // the session's own commands go out first
      pollfd p{t->Fd(), t->Eventos(false, true), 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(resta.count(), 100)));
      t->Verifica(p.revents, false);
      if (!t->Recebe(entrada)) {
        motivo = "o servidor fechou a conexão antes de responder";
        break;
      }
    }
  } catch (const Problema& p) {
    motivo = !p.motivo.empty()
                 ? p.motivo
                 : motivos::DoSistema(p.erro, motivos::Porta::Serial, motivos::Fase::Escrevendo);
  }
  if (!conectou) return {false, nome + ": " + motivo, kConfiraRede};
  const auto estado = t->LinhaDoServidor();
  const std::string doServidor = t->MotivoDaLinha();
  try {
    t->Fecha(false);
  } catch (const Problema&) {
    // The answer is in; a connection that drops now changes nothing of it.
  }
  using L = rfc2217::Sessao::Linha;
  if (estado == L::Pronta) return {true, nome + ": o servidor confirmou a linha " + texto, {}};
  if (estado == L::Recusada) {
    return {false, nome + ": o servidor recusou a configuração da linha pela rede (RFC 2217)",
            "ative a RFC 2217 no servidor serial (no ser2net: accepter telnet(rfc2217),tcp,PORTA) "
            "ou, se ele não a tem, ajuste nele a linha " +
                texto + " e use socket:// em Portas/" + porta};
  }
  if (estado == L::Divergente) {
    return {false, nome + ": " + doServidor,
            "o aparelho do servidor não aceita " + texto +
                ": ajuste em \"Configuração\" a linha da impressora, ou o servidor serial"};
  }
  if (!motivo.empty()) return {false, nome + ": " + motivo, kConfiraRede};
  if (estado == L::Configurando) {
    return {false,
            nome + ": o servidor aceitou a RFC 2217, mas não confirmou a linha " + texto + " em " +
                Segundos(kPrazoLinha),
            "confira no registro do servidor serial por que a linha não foi aplicada, e se o "
            "aparelho dele aceita " +
                texto};
  }
  return {false,
          nome + ": o servidor não respondeu ao pedido de configuração da linha (RFC 2217) em " +
              Segundos(kPrazoLinha),
          "confira se o endereço é de um servidor serial com RFC 2217 (no ser2net: accepter "
          "telnet(rfc2217)); numa porta crua, use socket:// em Portas/" +
              porta};
}

// A mapped device: opened as the component will open it, or connected when it is on the net;
// a serial port behind a device server that takes the line is asked the line.
Item Dispositivo(ArmazemIni& armazem, const std::string& porta, const std::string& padrao,
                 const char* grupo, const std::string& comm) {
  const std::string dev = armazem.Le("Portas", porta, padrao);
  const std::string nome = porta + " (" + dev + ")";
  if (dev.rfind("rfc2217://", 0) == 0) {
    if (porta != "LPT1") return LinhaNoServidor(porta, dev, comm);
    return {false, nome + ": LPT1 aceita só socket://HOST:PORTA",
            "aponte Portas/LPT1 para o dispositivo ou para socket://HOST:PORTA (modprint config "
            "Portas LPT1 ...)"};
  }
  if (rede::EDeRede(dev)) {
    const std::string e = Conecta(dev);
    if (e.empty()) return {true, nome + ": conecta", {}};
    return {false, nome + ": " + e, kConfiraRede};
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

// One harmless exchange with each port the settings use, traced for the support file: a
// printer marked escpos is asked its status (DLE EOT), any other port is only opened and its
// line set. No document byte ever goes out: a printer that does not speak ESC/POS would print
// it.
std::string Troca(Plataforma& p, PortaSerial& comm, const Retrato& r) {
  std::ostringstream o;
  CapturaRastro captura;
  bool alguma = false;
  if ((r.caixinha == TipoCaixinha::Serial || r.cheque == TipoCheque::Serial) && r.serial >= 1 &&
      r.serial <= 4) {
    alguma = true;
    const std::string porta = "COM" + std::to_string(r.serial);
    const bool escpos = FalaEscPos(p.armazem, porta);
    o << porta << " ("
      << Visivel(p.armazem.Le("Portas", porta, "/dev/ttyS" + std::to_string(r.serial - 1)))
      << "): " << (escpos ? "aberta com a linha " : "só aberta com a linha ")
      << utf8::SemControles(r.comm)
      << (escpos ? " e perguntada DLE EOT 1, 2 e 4 (Estado/" + porta + " = escpos)"
                 : "; nada enviado à impressora (Estado/" + porta + " não é escpos)")
      << "\n";
    try {
      comm.Settings(r.comm);
      DefinePorta(comm, r.serial);
      comm.PortOpen(true);
      if (escpos) {
        const auto l = PerguntaEscPos(PerguntaDe(comm), kPrazoPergunta);
        o << "  " << (l ? Descreve(*l, porta) : "a impressora não respondeu") << "\n";
      }
      comm.PortOpen(false);
    } catch (const Falha& f) {
      o << "  " << utf8::SemControles(f.descricao()) << "\n";
      try {
        if (comm.PortOpen()) comm.PortOpen(false);
      } catch (const Falha&) {
        // Already said: the port is let go either way.
      }
    }
  }
  if (r.carteirinha == TipoCarteirinha::Ppla) {
    alguma = true;
    const bool escpos = FalaEscPos(p.armazem, "LPT1");
    o << "LPT1 (" << Visivel(p.armazem.Le("Portas", "LPT1", "/dev/lp0")) << "): "
      << (escpos ? "aberta e perguntada DLE EOT 1, 2 e 4 (Estado/LPT1 = escpos)"
                 : "só aberta; nada enviado à impressora (Estado/LPT1 não é escpos)")
      << "\n";
    try {
      p.paralela.Open("LPT1:");
      if (escpos) {
        const auto l = PerguntaEscPos(PerguntaDe(p.paralela), kPrazoPergunta);
        o << "  " << (l ? Descreve(*l, "LPT1") : "a impressora não respondeu") << "\n";
      }
      p.paralela.Close();
    } catch (const Falha& f) {
      o << "  " << utf8::SemControles(f.descricao()) << "\n";
      try {
        p.paralela.Close();
      } catch (const Falha&) {
        // Already said.
      }
    }
  }
  if (!alguma) return "nenhuma porta serial ou LPT1 nas configurações: nenhuma troca feita\n";
  o << "\n" << captura.Texto();
  return o.str();
}

std::vector<Item> Verifica(std::ostringstream& impressoras, std::string* troca) {
  std::vector<Item> v;
  ModPrint controle;  // start-up loads the settings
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
                              "/dev/ttyS" + std::to_string(r.serial - 1), "dialout", r.comm));
    } else {
      v.push_back(
          {false, "porta serial: nenhuma escolhida", "escolha a porta em \"Configuração\""});
    }
  }
  if (r.carteirinha == TipoCarteirinha::Ppla) {
    v.push_back(Dispositivo(armazem, "LPT1", "/dev/lp0", "lp", r.comm));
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
  for (const char* m : {"pagina", "gui", "cups"}) {
    try {
      if (std::string(m) == "pagina") {
        modulos::Pagina(erro::kSemImpressora);
      } else if (std::string(m) == "gui") {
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
  if (troca) *troca = Troca(p, ModPrintInterno::Comm1(controle), r);
  return v;
}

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

int Roda(const std::vector<std::string>& args) {
  std::string pacote;
  if (args.size() == 2 && args[0] == "--pacote") {
    pacote = args[1];
  } else if (!args.empty()) {
    return ErroDeUso(VerboChamado("diagnostico"), "só aceita --pacote ARQ");
  }
  std::ostringstream impressoras;
  std::string troca;
  const std::vector<Item> itens = Verifica(impressoras, pacote.empty() ? nullptr : &troca);
  std::ostringstream lista;
  bool tudo = true;
  for (const Item& i : itens) {
    lista << (i.ok ? "[ok]    " : "[FALHA] ") << utf8::SemControles(i.texto) << "\n";
    if (!i.ok) lista << "        conserto: " << i.conserto << "\n";
    tudo = tudo && i.ok;
  }
  std::cout << lista.str();
  if (!pacote.empty()) {
    std::ostringstream f;
    f << "== modprint diagnostico ==\n"
      << lista.str() << "\n== versões ==\nmodprint " << Versao() << "\nQt " << VersaoQt() << "\n"
      << Saida("uname -srm 2>/dev/null") << "\n== configurações ==\n";
    ArmazemIni armazem;
    for (const auto& [chave, valor] : armazem.Tudo()) {
      f << Visivel(chave) << " = "
        << (Segredo(chave) ? "(omitido)" : Visivel(SemSenhaNoEndereco(valor))) << "\n";
    }
    f << "\n== impressoras ==\n"
      << impressoras.str() << "\n== troca de teste com as portas (rastro) ==\n"
      << troca;
    // It holds the salon's settings and a trace: its owner's alone, written whole beside the
    // name asked for and renamed over it, so a link planted there is replaced, not followed.
    if (const std::string motivo = caminho::GravaInteiro(pacote, f.str(), 0600); !motivo.empty()) {
      std::cerr << "modprint diagnostico: não foi possível gravar " << utf8::SemControles(pacote)
                << " (" << motivo << ")\n";
      return kFalso;
    }
    std::cerr << "modprint diagnostico: pacote de suporte em " << utf8::SemControles(pacote)
              << "\n";
  }
  return Status(tudo);
}

const Registro r{
    {"diagnostico", "[--pacote ARQ]", "a lista de verificação do técnico, com o conserto",
     "Verifica o que o componente precisa nesta máquina, uma linha por item, e dá o\n"
     "conserto de cada item que falha: o arquivo de configurações pode ser lido e\n"
     "gravado; cada aparelho mapeado pode ser aberto (grupos dialout e lp) ou, na rede,\n"
     "conecta (numa porta rfc2217://, o servidor confirma a linha de Comm); o servidor\n"
     "de impressão responde; cada fila que as configurações pedem\n"
     "existe e é bruta ou de páginas como o documento pede; Arial resolve para\n"
     "Liberation Sans; o locale pt_BR.UTF-8 existe; os dois módulos carregam.\n"
     "--pacote ARQ grava num arquivo a lista, as versões, as configurações (sem\n"
     "segredos), as impressoras e o rastro de uma troca inofensiva com cada porta\n"
     "(perguntas de estado DLE EOT onde Estado = escpos; senão só a abertura).\n"
     "Saída 0 quando tudo está certo, 1 se algo falha.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
